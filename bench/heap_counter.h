// SPDX-License-Identifier: Apache-2.0
#pragma once
// The heap a benchmark holds, counted by replacing the global operator new and delete (only in
// the benchmark that links heap_counter.cpp).

#include <cstddef>

namespace tavelin::bench {

// The bytes held now; the peak is counted afresh from here.
std::size_t StartHeapPeak();
// The most bytes held at once since StartHeapPeak.
std::size_t HeapPeak();

}  // namespace tavelin::bench
