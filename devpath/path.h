// Whole device paths: text to binary and binary to text over the node tables.
#pragma once
#include "devpath/device_path.h"
