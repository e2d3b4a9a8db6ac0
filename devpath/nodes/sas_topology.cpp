// SPDX-License-Identifier: MIT
#include "devpath/nodes/sas_topology.h"
#include "base/number.h"
#include "devpath/parameter_words.h"

namespace {

// Bits 0 to 3: 0 no topology, 1 without a drive bay, 2 with the bay in bits 8 to 15.
constexpr UINT16 TopologyKindMask = 0x000F;
constexpr UINT16 TopologyNoBay = 1;
constexpr UINT16 TopologyWithBay = 2;
constexpr UINT16 TopologyNoWordBit = 0x0080; // set only by numbers; shown as a number
constexpr UINTN TopologyBayShift = 8;

// A field of the information, its two words, and the bits a number in its place keeps.
struct SasField {
  UINTN Shift;
  UINT16 NumberMask;
  const CHAR16* WhenSet;
  const CHAR16* WhenClear;
};
constexpr SasField DeviceField = {4, 0x1, u"SATA", u"SAS"};
constexpr SasField PlacementField = {5, 0x1, u"External", u"Internal"};
// Two number bits are kept here, so a number of 2 or 3 also sets bit 7, the TopologyNoWordBit: "2"
// gives 2 << 6 = 0x80, and the printer then shows the whole value as a number.
constexpr SasField ConnectionField = {6, 0x3, u"Expanded", u"Direct"};
constexpr const CHAR16* NoTopologyWord = u"NoTopology";

// The WhenClear word leaves Value at 0; text that is neither word is read as a number and masked
// before the shift, so it cannot spill into a neighbouring field.
UINT16 FieldFromText(const SasField& Field, const CHAR16* Text) {
  UINT16 Value = 0;
  if (TextEquals(Text, Field.WhenSet))
    Value = 1;
  else if (!TextEquals(Text, Field.WhenClear))
    Value = static_cast<UINT16>(ParseNumber(Text) & Field.NumberMask);
  return static_cast<UINT16>(Value << Field.Shift);
}

// Looks at the field's lowest bit alone, so AppendSasTopology must sort out values with
// TopologyNoWordBit set before it asks for words.
const CHAR16* FieldWord(const SasField& Field, UINT16 Info) {
  return ((Info >> Field.Shift) & 1) != 0 ? Field.WhenSet : Field.WhenClear;
}

} // namespace

// Device decides how the rest is read: "NoTopology" or a plain number settles the whole value and
// the other three parameters are ignored. Otherwise the parts are combined: SATA, External,
// Direct, bay 3 give 0x0202 | 0x10 | 0x20 | 0 = 0x0232.
UINT16 SasTopologyFromText(const CHAR16* Device, const CHAR16* Placement, const CHAR16* Connection,
                           const CHAR16* Bay) {
  if (TextEquals(Device, NoTopologyWord)) return 0;
  if (!TextEquals(Device, DeviceField.WhenSet) && !TextEquals(Device, DeviceField.WhenClear))
    return static_cast<UINT16>(ParseNumber(Device));
  // Cut to 16 bits before the test for zero, so a bay of 0x10000 counts as no bay.
  const UINT16 BayNumber = static_cast<UINT16>(ParseNumber(Bay));
  // Only the low 8 bits of the bay number minus 1 fit its field.
  UINT16 Info = BayNumber == 0
                    ? TopologyNoBay
                    : static_cast<UINT16>(((BayNumber - 1) << TopologyBayShift) | TopologyWithBay);
  Info |= FieldFromText(DeviceField, Device);
  Info |= FieldFromText(PlacementField, Placement);
  Info |= FieldFromText(ConnectionField, Connection);
  return Info;
}

void AppendSasTopology(TextBuffer* Buffer, UINT16 Info) {
  // The order of the tests matters: values that words cannot show are taken out first, which
  // leaves only kinds 1 and 2 for the last two branches.
  const UINT16 Kind = Info & TopologyKindMask;
  if (Kind == 0 && (Info & TopologyNoWordBit) == 0) {
    AppendFormatted(Buffer, u"%s,0,0,0", NoTopologyWord);
  } else if (Kind > TopologyWithBay || (Info & TopologyNoWordBit) != 0) {
    // The number stands in the device parameter's place, where SasTopologyFromText takes it as the
    // whole value.
    AppendFormatted(Buffer, u"0x%x,0,0,0", static_cast<UINT32>(Info));
  } else if (Kind == TopologyNoBay) {
    AppendFormatted(Buffer, u"%s,%s,%s,0", FieldWord(DeviceField, Info),
                    FieldWord(PlacementField, Info), FieldWord(ConnectionField, Info));
  } else {
    // The bay is stored less 1, so 0x0232 prints bay 0x3. The sum is made in a wider type, so a
    // stored 0xFF prints as 0x100.
    AppendFormatted(Buffer, u"%s,%s,%s,0x%x", FieldWord(DeviceField, Info),
                    FieldWord(PlacementField, Info), FieldWord(ConnectionField, Info),
                    static_cast<UINT32>((Info >> TopologyBayShift) + 1));
  }
}

bool IsSasNoTopologyWord(const CHAR16* Text) {
  return TextEquals(Text, NoTopologyWord);
}
// "NoTopology" is not a device word here; IsSasNoTopologyWord answers for it.
bool IsSasDeviceWord(const CHAR16* Text) {
  return TextEquals(Text, DeviceField.WhenSet) || TextEquals(Text, DeviceField.WhenClear);
}
bool IsSasPlacementWord(const CHAR16* Text) {
  return TextEquals(Text, PlacementField.WhenSet) || TextEquals(Text, PlacementField.WhenClear);
}
bool IsSasConnectionWord(const CHAR16* Text) {
  return TextEquals(Text, ConnectionField.WhenSet) || TextEquals(Text, ConnectionField.WhenClear);
}
