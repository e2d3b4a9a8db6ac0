// SPDX-License-Identifier: MIT
// An include that points up, for the layering check to refuse.
#pragma once
#include "host/host_text.h"
