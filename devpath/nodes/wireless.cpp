// SPDX-License-Identifier: MIT
// Wireless nodes: Bluetooth, Wi-Fi and Bluetooth LE.
//
// A printer reads a fixed layout from a zero-filled copy of the node, so the
// fields a short node lacks read as zero.
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"

namespace {

constexpr UINT8 BluetoothSubType = 0x1B;
constexpr UINT8 WiFiSubType = 0x1C;
constexpr UINT8 BluetoothLESubType = 0x1E;

// Device addresses, in text order.
constexpr UINTN DeviceAddress = 4;
constexpr UINTN DeviceAddressBytes = 6;

// Bluetooth node.
constexpr UINT16 BluetoothLength = 10;

// Wi-Fi node: the SSID fills 32 bytes, with no terminator when it is that long.
constexpr UINT16 WiFiLength = 36;
constexpr UINTN WiFiSsid = 4;
constexpr UINTN WiFiSsidBytes = 32;

// Bluetooth LE node.
constexpr UINT16 BluetoothLELength = 11;
constexpr UINTN BluetoothLEAddressType = 10; // 8-bit

EFI_DEVICE_PATH_PROTOCOL* ParseAddressNode(NodeRoom* Room, UINT8 SubType, UINT16 Length,
                                           const CHAR16* Address) {
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, SubType, Length);
  if (Node == nullptr) return nullptr;
  HexTextToBytes(Address, 2 * DeviceAddressBytes, NodeBytes(Node) + DeviceAddress,
                 DeviceAddressBytes);
  return Node;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildBluetooth(CHAR16* Text, NodeRoom* Room) {
  CHAR16* Address = TakeParam(&Text);
  return ParseAddressNode(Room, BluetoothSubType, BluetoothLength, Address);
}

EFI_DEVICE_PATH_PROTOCOL* BuildWiFi(CHAR16* Text, NodeRoom* Room) {
  CHAR16* Ssid = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, WiFiSubType, WiFiLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  for (UINTN I = 0; I < WiFiSsidBytes && Ssid[I] != 0; ++I)
    Bytes[WiFiSsid + I] = static_cast<UINT8>(Ssid[I]);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildBluetoothLE(CHAR16* Text, NodeRoom* Room) {
  CHAR16* Address = TakeParam(&Text);
  CHAR16* AddressTypeText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      ParseAddressNode(Room, BluetoothLESubType, BluetoothLELength, Address);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[BluetoothLEAddressType] = static_cast<UINT8>(ParseNumber(AddressTypeText));
  return Node;
}

void EFIAPI PrintBluetooth(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                           BOOLEAN) {
  UINT8 Layout[BluetoothLength];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  const UINT8* Address = Layout + DeviceAddress;
  AppendFormatted(Buffer, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", Address[0], Address[1],
                  Address[2], Address[3], Address[4], Address[5]);
}

void EFIAPI PrintWiFi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Layout[WiFiLength];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  // One byte more than the field, so a full SSID is still terminated.
  CHAR8 Ssid[WiFiSsidBytes + 1];
  CopyBytes(Ssid, Layout + WiFiSsid, WiFiSsidBytes);
  Ssid[WiFiSsidBytes] = 0;
  AppendFormatted(Buffer, u"Wi-Fi(%a)", static_cast<const CHAR8*>(Ssid));
}

void EFIAPI PrintBluetoothLE(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                             BOOLEAN) {
  UINT8 Layout[BluetoothLELength];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  const UINT8* Address = Layout + DeviceAddress;
  AppendFormatted(Buffer, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", Address[0], Address[1],
                  Address[2], Address[3], Address[4], Address[5], Layout[BluetoothLEAddressType]);
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBluetooth(CHAR16* Text) {
  return BuildBluetooth(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseWiFi(CHAR16* Text) {
  return BuildWiFi(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBluetoothLE(CHAR16* Text) {
  return BuildBluetoothLE(Text, nullptr);
}
