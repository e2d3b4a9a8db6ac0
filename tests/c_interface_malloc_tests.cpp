// SPDX-License-Identifier: MIT
// The C interface with malloc failing on its n-th call, as a program outside the library
// sees it: every call that meets a refused allocation gives DEVPATH_E_NO_MEMORY and leaves
// its outputs alone. This program's malloc and calloc stand in front of the C library's for
// libdevpath.so and the C++ runtime it calls, so it is built without the sanitizers, whose
// runtimes bring allocators of their own.
#include <devpath/devpath.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>

extern "C" void* __libc_malloc(size_t Size);
extern "C" void* __libc_calloc(size_t Count, size_t Size);

namespace {

// Counted only while a test arms the count; the call numbered FailingCall is refused.
bool Counting = false;
long Calls = 0;
long FailingCall = 0;

bool Refuse() {
  if (!Counting) return false;
  return ++Calls == FailingCall;
}

} // namespace

extern "C" void* malloc(size_t Size) {
  return Refuse() ? nullptr : __libc_malloc(Size);
}
extern "C" void* calloc(size_t Count, size_t Size) {
  return Refuse() ? nullptr : __libc_calloc(Count, Size);
}

namespace {

// One call of the interface that frees what it got; returns its code, and false in
// *Untouched when it wrote an output and failed.
using Call = int (*)(devpath_error* Error, bool* Untouched);

const char PathText[] = "PciRoot(0x0)/Pci(0x1F,0x2)/HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,"
                        "0x800,0x100000)/\\EFI\\d\xC3\xA9"
                        "bian\\shimx64.efi";
// A path of a PCI node and a URI node, so printing reads back through a parser.
const uint8_t PathBytes[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x03, 0x18, 0x0C, 0x00, 'h',
                             't',  't',  'p',  ':',  '/',  '/',  'a',  0x7F, 0xFF, 0x04, 0x00};
// Attributes 1, the description "A", the path above, optional data 01.
const uint8_t OptionBytes[] = {0x01, 0x00, 0x00, 0x00, 0x16, 0x00, 'A',  0x00, 0x00, 0x00, 0x01,
                               0x01, 0x06, 0x00, 0x02, 0x1F, 0x03, 0x18, 0x0C, 0x00, 'h',  't',
                               't',  'p',  ':',  '/',  '/',  'a',  0x7F, 0xFF, 0x04, 0x00, 0x01};

int FromText(devpath_error* Error, bool* Untouched) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code = devpath_from_text(PathText, &Out, &Size, Error);
  *Untouched = Code == DEVPATH_OK || (Out == nullptr && Size == 0);
  devpath_free(Out);
  return Code;
}
int NodeFromText(devpath_error* Error, bool* Untouched) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code = devpath_node_from_text("\\EFI\\d\xC3\xA9"
                                          "bian\\shimx64.efi",
                                          &Out, &Size, Error);
  *Untouched = Code == DEVPATH_OK || (Out == nullptr && Size == 0);
  devpath_free(Out);
  return Code;
}
int ToText(devpath_error* Error, bool* Untouched) {
  char* Out = nullptr;
  const int Code = devpath_to_text(PathBytes, sizeof(PathBytes), DEVPATH_ROUND_TRIP, &Out, Error);
  *Untouched = Code == DEVPATH_OK || Out == nullptr;
  devpath_free(Out);
  return Code;
}
// A PCI node and a file name beyond ASCII: the printed text is converted into a block of
// its own.
const uint8_t WidePathBytes[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x04, 0x04, 0x0A, 0x00,
                                 'd',  0x00, 0xE9, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
int ToTextBeyondAscii(devpath_error* Error, bool* Untouched) {
  char* Out = nullptr;
  const int Code =
      devpath_to_text(WidePathBytes, sizeof(WidePathBytes), DEVPATH_ROUND_TRIP, &Out, Error);
  *Untouched = Code == DEVPATH_OK || Out == nullptr;
  devpath_free(Out);
  return Code;
}
int NodeToText(devpath_error* Error, bool* Untouched) {
  char* Out = nullptr;
  const int Code = devpath_node_to_text(PathBytes + 6, 12, DEVPATH_ROUND_TRIP, &Out, Error);
  *Untouched = Code == DEVPATH_OK || Out == nullptr;
  devpath_free(Out);
  return Code;
}
int Decode(devpath_error* Error, bool* Untouched) {
  devpath_load_option Out = {};
  const int Code = devpath_decode_load_option(OptionBytes, sizeof(OptionBytes), &Out, Error);
  *Untouched = Code == DEVPATH_OK || (Out.description == nullptr && Out.paths == nullptr);
  devpath_free_load_option(&Out);
  return Code;
}
int Encode(devpath_error* Error, bool* Untouched) {
  const char* Paths[] = {PathText, "Uri(http://a)"};
  uint8_t Data[] = {1};
  const devpath_load_option Option = {1,
                                      "D\xC3\xA9"
                                      "bian",
                                      2,
                                      Paths,
                                      Data,
                                      1};
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code = devpath_encode_load_option(&Option, &Out, &Size, Error);
  *Untouched = Code == DEVPATH_OK || (Out == nullptr && Size == 0);
  devpath_free(Out);
  return Code;
}

// The strict check reads the node before a run of file path nodes as a path of its own.
constexpr char StrictText[] = "CDROM(0x1,0x0,0x0)/\\EFI/d\xC3\xA9"
                              "bian.efi";
int FromTextStrict(devpath_error* Error, bool* Untouched) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code = devpath_from_text_flags(StrictText, DEVPATH_STRICT, &Out, &Size, Error);
  *Untouched = Code == DEVPATH_OK || (Out == nullptr && Size == 0);
  devpath_free(Out);
  return Code;
}
int EncodeStrict(devpath_error* Error, bool* Untouched) {
  const char* Paths[] = {StrictText};
  const devpath_load_option Option = {1, "x", 1, Paths, nullptr, 0};
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code = devpath_encode_load_option_flags(&Option, DEVPATH_STRICT, &Out, &Size, Error);
  *Untouched = Code == DEVPATH_OK || (Out == nullptr && Size == 0);
  devpath_free(Out);
  return Code;
}

struct NamedCall {
  const char* Name;
  Call Run;
};
const NamedCall Calls_[] = {
    {"devpath_from_text", FromText},
    {"devpath_node_from_text", NodeFromText},
    {"devpath_to_text", ToText},
    {"devpath_to_text beyond ASCII", ToTextBeyondAscii},
    {"devpath_node_to_text", NodeToText},
    {"devpath_decode_load_option", Decode},
    {"devpath_encode_load_option", Encode},
    {"devpath_from_text_flags", FromTextStrict},
    {"devpath_encode_load_option_flags", EncodeStrict},
};

// Runs the call with the allocation numbered Failing refused (0: none refused); gives the
// code and, through *Made, how many allocations the call made.
int RunCounted(Call Run, long Failing, long* Made, devpath_error* Error, bool* Untouched) {
  Calls = 0;
  FailingCall = Failing;
  Counting = true;
  const int Code = Run(Error, Untouched);
  Counting = false;
  *Made = Calls;
  return Code;
}

TEST(CInterfaceMalloc, EveryRefusedAllocationIsNoMemory) {
  for (const NamedCall& Named : Calls_) {
    devpath_error Error = {};
    bool Untouched = false;
    long Made = 0;
    // The first run also starts the library.
    ASSERT_EQ(Named.Run(&Error, &Untouched), DEVPATH_OK) << Named.Name;
    ASSERT_EQ(RunCounted(Named.Run, 0, &Made, &Error, &Untouched), DEVPATH_OK) << Named.Name;
    ASSERT_GT(Made, 2) << Named.Name << " allocates nothing the test could refuse";
    for (long Failing = 1; Failing <= Made; ++Failing) {
      Error = {};
      long Seen = 0;
      EXPECT_EQ(RunCounted(Named.Run, Failing, &Seen, &Error, &Untouched), DEVPATH_E_NO_MEMORY)
          << Named.Name << ": allocation " << Failing << " of " << Made << " refused";
      EXPECT_EQ(Error.code, DEVPATH_E_NO_MEMORY);
      EXPECT_STREQ(Error.message, "out of memory");
      EXPECT_TRUE(Untouched) << Named.Name;
    }
  }
}

// The path helpers make one allocation each, their result: Run makes it into Out and Size.
template <typename Body> int BytesCall(Body Run, devpath_error* Error, bool* Untouched) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code = Run(&Out, &Size, Error);
  *Untouched = Code == DEVPATH_OK || (Out == nullptr && Size == 0);
  devpath_free(Out);
  return Code;
}
int Append(devpath_error* Error, bool* Untouched) {
  return BytesCall(
      [](uint8_t** Out, size_t* Size, devpath_error* E) {
        return devpath_append(PathBytes, sizeof(PathBytes), PathBytes, sizeof(PathBytes), Out, Size,
                              E);
      },
      Error, Untouched);
}
int AppendNode(devpath_error* Error, bool* Untouched) {
  return BytesCall(
      [](uint8_t** Out, size_t* Size, devpath_error* E) {
        return devpath_append_node(PathBytes, sizeof(PathBytes), PathBytes, 6, Out, Size, E);
      },
      Error, Untouched);
}
int AppendInstance(devpath_error* Error, bool* Untouched) {
  return BytesCall(
      [](uint8_t** Out, size_t* Size, devpath_error* E) {
        return devpath_append_instance(nullptr, 0, PathBytes, sizeof(PathBytes), Out, Size, E);
      },
      Error, Untouched);
}
int CreateNode(devpath_error* Error, bool* Untouched) {
  return BytesCall([](uint8_t** Out, size_t* Size,
                      devpath_error* E) { return devpath_create_node(4, 4, 0xFFFF, Out, Size, E); },
                   Error, Untouched);
}

TEST(CInterfaceMalloc, PathHelpersRefusedTheirResultAreNoMemory) {
  for (const NamedCall& Named :
       {NamedCall{"devpath_append", Append}, NamedCall{"devpath_append_node", AppendNode},
        NamedCall{"devpath_append_instance", AppendInstance},
        NamedCall{"devpath_create_node", CreateNode}}) {
    devpath_error Error = {};
    bool Untouched = false;
    long Made = 0;
    ASSERT_EQ(Named.Run(&Error, &Untouched), DEVPATH_OK) << Named.Name;
    ASSERT_EQ(RunCounted(Named.Run, 0, &Made, &Error, &Untouched), DEVPATH_OK) << Named.Name;
    ASSERT_GE(Made, 1) << Named.Name;
    for (long Failing = 1; Failing <= Made; ++Failing) {
      EXPECT_EQ(RunCounted(Named.Run, Failing, &Made, &Error, &Untouched), DEVPATH_E_NO_MEMORY)
          << Named.Name;
      EXPECT_TRUE(Untouched) << Named.Name;
    }
  }
}

} // namespace
