// SPDX-License-Identifier: MIT
// Our UEFI and PI declarations, written from the published table layouts.
// Every offset the image relies on is pinned by a static_assert below.
#pragma once

// EFIAPI is the Microsoft x64 convention on x86-64 (native in the image, explicit on the
// host); on AArch64 and RISC-V 64, UEFI uses the platform's standard convention.
#if defined(__x86_64__)
#define EFIAPI __attribute__((ms_abi))
#elif defined(__aarch64__) || (defined(__riscv) && __riscv_xlen == 64)
#define EFIAPI
#else
#error "this code targets x86-64, AArch64 and RISC-V 64 only"
#endif

// The widths follow from the targets accepted above, where short is 2 bytes, int 4 and long long
// 8. INT8 is spelled signed char because plain char is signed on x86-64 but unsigned by default on
// AArch64 and RISC-V.
typedef unsigned char UINT8;
typedef signed char INT8;
typedef unsigned short UINT16;
typedef short INT16;
typedef unsigned int UINT32;
typedef int INT32;
typedef unsigned long long UINT64;
typedef long long INT64;
// UINTN and UINT64 are the same C++ type, as are EFI_STATUS and EFI_TPL, so the compiler neither
// warns when one is passed for another nor lets overloads tell them apart.
typedef unsigned long long UINTN;
typedef long long INTN;
// BOOLEAN is a plain byte, not bool, so storing an integer keeps only its low 8 bits: 0x100
// becomes 0 and reads as FALSE. Store the result of a comparison rather than a masked flag.
typedef unsigned char BOOLEAN;
typedef char CHAR8;
// Being char16_t, CHAR16 takes u"..." literals and the data of a std::u16string without a cast.
typedef char16_t CHAR16;
typedef UINTN EFI_STATUS;
// Handles and events are both void*, so the compiler accepts either one, or a pointer to any
// non-const object, where the other is expected.
typedef void* EFI_HANDLE;
typedef void* EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;

// The cast keeps the constant one byte wide. A BOOLEAN holding another nonzero value, such as 2,
// is true in a condition yet does not equal TRUE, so test the value itself.
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

// The table offsets checked further down assume 8-byte UINTN and 2-byte characters; a compiler
// mode with other sizes stops here first.
static_assert(sizeof(UINTN) == 8 && sizeof(CHAR16) == 2 && sizeof(UINT32) == 4);

inline constexpr EFI_STATUS EFI_SUCCESS = 0;
// An error is its code with the top bit set, so EFI_NOT_FOUND, code 14, is 0x800000000000000E.
// Compare a status with the whole constant, not with the bare code.
inline constexpr EFI_STATUS EFI_ERROR_BIT = 0x8000000000000000ULL;
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2;
inline constexpr EFI_STATUS EFI_UNSUPPORTED = EFI_ERROR_BIT | 3;
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5;
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9;
inline constexpr EFI_STATUS EFI_NOT_FOUND = EFI_ERROR_BIT | 14;
inline constexpr EFI_STATUS EFI_ACCESS_DENIED = EFI_ERROR_BIT | 15;
inline constexpr EFI_STATUS EFI_ALREADY_STARTED = EFI_ERROR_BIT | 20;

// Tests the top bit alone. A nonzero status without that bit is a UEFI warning and gives false
// here, so this is not the same test as Status != EFI_SUCCESS.
constexpr bool EfiError(EFI_STATUS Status) {
  return (Status & EFI_ERROR_BIT) != 0;
}

// The first three fields are integers in the machine's byte order, little-endian on these targets,
// while Data4 is bytes as written. A Data1 of 0x5B1B31A1 therefore lies in memory as A1 31 1B 5B,
// which is why code printing a GUID from its raw bytes has to reverse the first three groups.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// Pad1 and Pad2 spell out the gaps: the fields before Pad1 take 7 bytes, so Pad1 brings Nanosecond
// to offset 8, and Pad2 fills the last byte of the 16.
struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

// Both the boot services table and the system table begin with this header. Its 24 bytes are a
// multiple of 8, so the pointer that follows it needs no padding.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// The fixed underlying type makes the enum 4 bytes both as a call argument and as a field, and
// lets it hold a value that has no name here. The values come from position alone, counting from
// 0, so a new name may only go at the end.
enum EFI_MEMORY_TYPE : UINT32 {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
};
// Fails if a name is inserted or removed ahead of the last one, which would shift the numbers
// handed to the firmware.
static_assert(EfiBootServicesData == 4);

// Position gives the values here too: ByProtocol is 2.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };

// This header uses device path nodes only through pointers, so an incomplete type is enough.
struct EFI_DEVICE_PATH_PROTOCOL;

// EFIAPI sits inside each pointer type so that calls through a table use the firmware's
// convention. On x86-64 the first argument then travels in RCX rather than RDI; a pointer type
// without it would compile and pass its arguments in the wrong registers.
typedef EFI_STATUS(EFIAPI* EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, void** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FREE_POOL)(void* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_REINSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE Handle,
                                                             const EFI_GUID* Protocol,
                                                             void* OldInterface,
                                                             void* NewInterface);
typedef EFI_STATUS(EFIAPI* EFI_HANDLE_PROTOCOL)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                void** Interface);
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_CONFIGURATION_TABLE)(const EFI_GUID* Guid, void* Table);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_LOAD)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                           EFI_DEVICE_PATH_PROTOCOL* DevicePath, void* SourceBuffer,
                                           UINTN SourceSize, EFI_HANDLE* ImageHandle);
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_START)(EFI_HANDLE ImageHandle, UINTN* ExitDataSize,
                                            CHAR16** ExitData);
typedef EFI_STATUS(EFIAPI* EFI_EXIT)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus,
                                     UINTN ExitDataSize, CHAR16* ExitData);
typedef EFI_STATUS(EFIAPI* EFI_SET_WATCHDOG_TIMER)(UINTN Timeout, UINT64 WatchdogCode,
                                                   UINTN DataSize, CHAR16* WatchdogData);
// The handle array comes back in pool memory that the caller releases with FreePool; NoHandles
// counts handles, not bytes.
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_HANDLE_BUFFER)(EFI_LOCATE_SEARCH_TYPE SearchType,
                                                     const EFI_GUID* Protocol, void* SearchKey,
                                                     UINTN* NoHandles, EFI_HANDLE** Buffer);
typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(const EFI_GUID* Protocol, void* Registration,
                                                void** Interface);
struct EFI_SYSTEM_TABLE;
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle,
                                                  EFI_SYSTEM_TABLE* SystemTable);
// The variable arguments are pairs of protocol GUID pointer and interface pointer, closed by a
// null pointer. Write the end as nullptr: a plain 0 is passed as a 32-bit int, while the callee
// reads a full pointer. Installing takes the address of the handle, since a null handle is
// replaced by a new one; uninstalling takes the handle itself.
typedef EFI_STATUS(EFIAPI* EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE* Handle, ...);
typedef EFI_STATUS(EFIAPI* EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES)(EFI_HANDLE Handle, ...);

// The whole boot services table in its published order. Services this system
// never calls are kept as untyped slots so the offsets stay right.
struct EFI_BOOT_SERVICES {
  // After these 24 bytes each slot is 8 bytes, so slot N, counted from 0, lies at 24 + 8 * N.
  // AllocatePool is slot 5: 24 + 40 = 64.
  EFI_TABLE_HEADER Hdr;
  void* RaiseTPL;
  void* RestoreTPL;
  void* AllocatePages;
  void* FreePages;
  void* GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  void* CreateEvent;
  void* SetTimer;
  void* WaitForEvent;
  void* SignalEvent;
  void* CloseEvent;
  void* CheckEvent;
  void* InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE ReinstallProtocolInterface;
  void* UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // Holds its place in the layout: without it RegisterProtocolNotify and all the slots after it
  // would move down by 8 bytes.
  void* Reserved;
  void* RegisterProtocolNotify;
  void* LocateHandle;
  void* LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_EXIT Exit;
  void* UnloadImage;
  void* ExitBootServices;
  void* GetNextMonotonicCount;
  void* Stall;
  EFI_SET_WATCHDOG_TIMER SetWatchdogTimer;
  void* ConnectController;
  void* DisconnectController;
  void* OpenProtocol;
  void* CloseProtocol;
  void* OpenProtocolInformation;
  void* ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;
  void* CalculateCrc32;
  void* CopyMem;
  void* SetMem;
  void* CreateEventEx;
};
// Giving an untyped slot its real function type moves nothing, but adding, dropping or reordering
// a slot does. A service that gains a type should gain a check here as well.
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == 64);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, FreePool) == 72);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, ReinstallProtocolInterface) == 136);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, InstallConfigurationTable) == 192);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LoadImage) == 200);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, StartImage) == 208);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, SetWatchdogTimer) == 256);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 312);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces) == 328);
static_assert(__builtin_offsetof(EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces) == 336);
// 24 bytes of header and 44 slots of 8 bytes make 376.
static_assert(sizeof(EFI_BOOT_SERVICES) == 376);

// Declared ahead because the function type takes a pointer to the structure that in turn holds the
// function pointer.
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
typedef EFI_STATUS(EFIAPI* EFI_TEXT_STRING)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                            const CHAR16* String);
// Declares just the start of the protocol, which continues past OutputString in UEFI. Use it
// through the firmware's pointer; a copy or its sizeof would cover these two slots alone. The This
// argument is passed by hand, as in ConOut->OutputString(ConOut, Text).
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  void* Reset;
  EFI_TEXT_STRING OutputString;
};
static_assert(__builtin_offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, OutputString) == 8);

// One entry of the array in the system table. The size check matters because indexing that array
// steps by 24 bytes.
struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  void* VendorTable;
};
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);
static_assert(__builtin_offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 16);

// FirmwareRevision ends at offset 36 and the compiler adds 4 bytes of padding, so ConsoleInHandle
// starts at 40. The offset checks below depend on that natural alignment, so the structure must
// not be packed.
struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  void* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  void* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  // The array has no closing entry; this count is its only bound.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConOut) == 64);
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == 96);
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 104);
static_assert(__builtin_offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 112);
static_assert(sizeof(EFI_SYSTEM_TABLE) == 120);

// PI HOB list.
inline constexpr UINT16 EFI_HOB_TYPE_GUID_EXTENSION = 0x0004;
// Marks the HOB that ends the list, so a walk must test for it before stepping on.
inline constexpr UINT16 EFI_HOB_TYPE_END_OF_HOB_LIST = 0xFFFF;

// HobLength counts the whole HOB with this header, so adding it to the HOB's address gives the
// next one.
struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

// The payload starts straight after Name, at offset 24. A HOB carrying 8 bytes of data thus has a
// HobLength of at least 32.
struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
};
static_assert(__builtin_offsetof(EFI_HOB_GUID_TYPE, Name) == 8);
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

// The loaded image protocol, on every image's handle: the protocol driver reads its load
// options from it.
inline constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
// Two 4-byte gaps come from alignment, after Revision and after LoadOptionsSize; they put
// ParentHandle at 8 and LoadOptions at 56.
struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE* SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  void* Reserved;
  // Counts bytes, not characters, so options holding CHAR16 text have half as many characters as
  // this says.
  UINT32 LoadOptionsSize;
  void* LoadOptions;
  void* ImageBase;
  UINT64 ImageSize;
  // The two memory types share one 8-byte stretch, at offsets 80 and 84, which holds only while
  // the enum is 4 bytes wide.
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  void* Unload;
};
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, FilePath) == 32);
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 48);
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 56);
static_assert(__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64);
static_assert(sizeof(EFI_LOADED_IMAGE_PROTOCOL) == 96);

// The device path protocols, in the published function order. A device path
// is a run of EFI_DEVICE_PATH_PROTOCOL nodes (devpath/device_path.h) closed by an
// end-of-path node; every block these functions return comes from the boot-services
// pool and belongs to the caller, who gives it back with FreePool.
typedef CHAR16*(EFIAPI* EFI_DEVICE_PATH_TO_TEXT_NODE)(const EFI_DEVICE_PATH_PROTOCOL* DeviceNode,
                                                      BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
// Has the same signature as the node function type above, so the compiler cannot notice the two
// being swapped when the protocol structure is filled.
typedef CHAR16*(EFIAPI* EFI_DEVICE_PATH_TO_TEXT_PATH)(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                      BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts);
inline constexpr EFI_GUID EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID = {
    0x8B843E20, 0x8132, 0x4852, {0x90, 0xCC, 0x55, 0x1A, 0x4E, 0x4A, 0x7F, 0x1C}};
struct EFI_DEVICE_PATH_TO_TEXT_PROTOCOL {
  EFI_DEVICE_PATH_TO_TEXT_NODE ConvertDeviceNodeToText;
  EFI_DEVICE_PATH_TO_TEXT_PATH ConvertDevicePathToText;
};
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL, ConvertDevicePathToText) == 8);
static_assert(sizeof(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL) == 16);

// No status is returned by either conversion from text, so the returned pointer is the only place
// a failure can show.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_FROM_TEXT_NODE)(
    const CHAR16* TextDeviceNode);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_FROM_TEXT_PATH)(
    const CHAR16* TextDevicePath);
inline constexpr EFI_GUID EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID = {
    0x05C99A21, 0xC70F, 0x4AD2, {0x8A, 0x5F, 0x35, 0xDF, 0x33, 0x43, 0xF5, 0x1E}};
struct EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
  EFI_DEVICE_PATH_FROM_TEXT_NODE ConvertTextToDeviceNode;
  EFI_DEVICE_PATH_FROM_TEXT_PATH ConvertTextToDevicePath;
};
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL, ConvertTextToDevicePath) == 8);
static_assert(sizeof(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL) == 16);

typedef UINTN(EFIAPI* EFI_DEVICE_PATH_UTILS_GET_DEVICE_PATH_SIZE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_DUP_DEVICE_PATH)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// The three append functions share one signature, though the second argument means a whole path, a
// single node or an instance. Their order in the protocol structure is therefore the only thing
// telling them apart.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_APPEND_PATH)(
    const EFI_DEVICE_PATH_PROTOCOL* Src1, const EFI_DEVICE_PATH_PROTOCOL* Src2);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_APPEND_NODE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const EFI_DEVICE_PATH_PROTOCOL* DeviceNode);
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_APPEND_INSTANCE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const EFI_DEVICE_PATH_PROTOCOL* DevicePathInstance);
// DevicePathInstanceSize may be null.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_GET_NEXT_INSTANCE)(
    EFI_DEVICE_PATH_PROTOCOL** DevicePathInstance, UINTN* DevicePathInstanceSize);
typedef BOOLEAN(EFIAPI* EFI_DEVICE_PATH_UTILS_IS_MULTI_INSTANCE)(
    const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// NodeLength includes the node's own 4-byte header, and its 16 bits limit a node to 65535 bytes.
typedef EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* EFI_DEVICE_PATH_UTILS_CREATE_NODE)(UINT8 NodeType,
                                                                             UINT8 NodeSubType,
                                                                             UINT16 NodeLength);
inline constexpr EFI_GUID EFI_DEVICE_PATH_UTILITIES_PROTOCOL_GUID = {
    0x0379BE4E, 0xD706, 0x437D, {0xB0, 0x37, 0xED, 0xB8, 0x2F, 0xB7, 0x72, 0xA4}};
struct EFI_DEVICE_PATH_UTILITIES_PROTOCOL {
  EFI_DEVICE_PATH_UTILS_GET_DEVICE_PATH_SIZE GetDevicePathSize;
  EFI_DEVICE_PATH_UTILS_DUP_DEVICE_PATH DuplicateDevicePath;
  EFI_DEVICE_PATH_UTILS_APPEND_PATH AppendDevicePath;
  EFI_DEVICE_PATH_UTILS_APPEND_NODE AppendDeviceNode;
  EFI_DEVICE_PATH_UTILS_APPEND_INSTANCE AppendDevicePathInstance;
  EFI_DEVICE_PATH_UTILS_GET_NEXT_INSTANCE GetNextDevicePathInstance;
  EFI_DEVICE_PATH_UTILS_IS_MULTI_INSTANCE IsDevicePathMultiInstance;
  EFI_DEVICE_PATH_UTILS_CREATE_NODE CreateDeviceNode;
};
// These checks pin the order of the names. They cannot catch an initializer that lists same-typed
// functions in the wrong order.
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, DuplicateDevicePath) == 8);
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, AppendDevicePath) == 16);
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, AppendDeviceNode) == 24);
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, AppendDevicePathInstance) ==
              32);
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, GetNextDevicePathInstance) ==
              40);
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, IsDevicePathMultiInstance) ==
              48);
static_assert(__builtin_offsetof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL, CreateDeviceNode) == 56);
static_assert(sizeof(EFI_DEVICE_PATH_UTILITIES_PROTOCOL) == 64);

// Compares field by field so that it also works in constant expressions, where memcmp on the
// structures would not. The structure has no padding, so the three integers and eight bytes cover
// all 16 bytes.
constexpr bool GuidEquals(const EFI_GUID& A, const EFI_GUID& B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) return false;
  for (int I = 0; I < 8; ++I)
    if (A.Data4[I] != B.Data4[I]) return false;
  return true;
}
