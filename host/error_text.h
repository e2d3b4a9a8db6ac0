// SPDX-License-Identifier: MIT
// The path layer's errors in English, shared by the C interface and the tool.
#pragma once
#include "devpath/path.h"
#include <string>

// The error's reason in English, a static text; null for an error without one.
const char* StaticReasonText(PathError Error);
std::string ReasonText(PathError Error);
// A binary error with its byte offset, and the node's length where that is the fault.
std::string DescribeBinaryError(const PathStatus& Status);
// A text error with the offending text and its position, in characters from 0.
std::string DescribeTextError(const PathStatus& Status, const std::u16string& Text);
