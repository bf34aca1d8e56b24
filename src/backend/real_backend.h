// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "backend/backend_choice.h"

namespace tavelin::backend {

// Gives a freshly opened real backend the questions its platform can answer (devices skipped
// for permission, a USB bus out of sight), worded for `audience`; those it cannot stay empty.
// One file per platform.
void AddRealPlatformQuestions(Backend& backend, Audience audience);

}  // namespace tavelin::backend
