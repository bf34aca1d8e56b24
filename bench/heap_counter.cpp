// SPDX-License-Identifier: Apache-2.0
// A translation unit of its own: inlined beside the standard library's deallocations, the
// free() below would look to the compiler like a mismatched delete.
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_heapBytes{0};
std::atomic<std::size_t> g_heapPeak{0};

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const std::size_t usable = malloc_usable_size(block);
    const std::size_t now = g_heapBytes.fetch_add(usable) + usable;
    std::size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    g_heapBytes.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    operator delete(block);
}

namespace tavelin::bench {

std::size_t StartHeapPeak() {
    const std::size_t now = g_heapBytes.load();
    g_heapPeak.store(now);
    return now;
}

std::size_t HeapPeak() {
    return g_heapPeak.load();
}

}  // namespace tavelin::bench
