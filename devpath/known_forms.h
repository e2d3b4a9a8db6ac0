// SPDX-License-Identifier: MIT
// What is known ahead of time of some rows' printed text, so that the path printer's flags
// need not read that text again. Fast builds only: built for size, as the images are, there
// is none of it, and every node's text is checked as it stands.
#pragma once
#include "devpath/device_path.h"

struct KnownForm {
  UINT8 Type;
  UINT8 SubType;
  // A node of this length (0: none), or of any greater one with OrLonger, prints without
  // flags a text that its keyword's parser reads back to the very bytes, when ReadsBackWhen
  // (if any) also holds for the node.
  UINT16 ReadsBackAtLength;
  bool OrLonger;
  bool (*ReadsBackWhen)(const UINT8* Node);
};

// The row's entry when, whatever the flags and the node's bytes, its printer's text is a
// keyword of TextToNodeTable, "(", parameters without any parenthesis or zero character,
// and ")": one node that has a parser. Null for every other row.
const KnownForm* FindKnownForm(UINT8 Type, UINT8 SubType);

// Whether the row's text without flags is known to read back to the node's very bytes.
bool KnownToReadBack(const KnownForm* Form, const UINT8* Node, UINTN Length);
