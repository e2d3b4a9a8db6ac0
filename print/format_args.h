// SPDX-License-Identifier: MIT
// Typed arguments for the format engine: a packed list of 64-bit slots built
// from C++ arguments, and a format type whose consteval constructor rejects a
// literal format whose directives do not match the arguments' kinds.
#pragma once
#include "platform/efi.h"
#include "base/number.h"

struct FormatArgs {
  const UINT64* Slots;
  UINTN Count;
};

namespace format_detail {

template <typename T> struct TypeIdentity { using Type = T; };
template <typename T> using TypeIdentityT = typename TypeIdentity<T>::Type;

template <typename T> struct RemoveConst { using Type = T; };
template <typename T> struct RemoveConst<const T> { using Type = T; };
template <typename A, typename B> inline constexpr bool IsSame = false;
template <typename A> inline constexpr bool IsSame<A, A> = true;

template <typename T> struct PointerTraits {
  static constexpr bool IsPointer = false;
  using Pointee = void;
};
template <typename T> struct PointerTraits<T*> {
  static constexpr bool IsPointer = true;
  using Pointee = T;
};
template <typename T>
inline constexpr bool IsIntegral =
    IsSame<T, signed char> || IsSame<T, unsigned char> || IsSame<T, short> ||
    IsSame<T, unsigned short> || IsSame<T, int> || IsSame<T, unsigned int> || IsSame<T, long> ||
    IsSame<T, unsigned long> || IsSame<T, long long> || IsSame<T, unsigned long long>;
template <typename T> inline constexpr bool IsSigned = IsIntegral<T> && (T(-1) < T(0));

enum class ArgKind : UINT8 {
  Int32,     // an integer of at most 32 bits
  Int64,     // a 64-bit integer
  Uint64,    // a 64-bit unsigned integer (UINTN, EFI_STATUS)
  Character, // CHAR8 or CHAR16
  NarrowText,
  WideText,
  GuidPointer,
  TimePointer,
  OtherPointer,
  Unsupported,
};

template <typename T> constexpr ArgKind KindOf() {
  if constexpr (PointerTraits<T>::IsPointer) {
    using Pointee = typename RemoveConst<typename PointerTraits<T>::Pointee>::Type;
    if constexpr (IsSame<Pointee, CHAR8>)
      return ArgKind::NarrowText;
    else if constexpr (IsSame<Pointee, CHAR16>)
      return ArgKind::WideText;
    else if constexpr (IsSame<Pointee, EFI_GUID>)
      return ArgKind::GuidPointer;
    else if constexpr (IsSame<Pointee, EFI_TIME>)
      return ArgKind::TimePointer;
    else
      return ArgKind::OtherPointer;
  } else if constexpr (IsSame<T, CHAR8> || IsSame<T, CHAR16>) {
    return ArgKind::Character;
  } else if constexpr (IsIntegral<T>) {
    if constexpr (sizeof(T) <= 4)
      return ArgKind::Int32;
    else if constexpr (!IsSigned<T>)
      return ArgKind::Uint64;
    else
      return ArgKind::Int64;
  } else if constexpr (__is_enum(T) && sizeof(T) <= 4) {
    return ArgKind::Int32;
  } else {
    return ArgKind::Unsupported;
  }
}

// Which argument kinds a directive accepts.
enum class Want : UINT8 { Int32, Int64, Uint64, Character, Narrow, Wide, Guid, Time };

constexpr bool Accepts(Want W, ArgKind K) {
  switch (W) {
  case Want::Int32:
    return K == ArgKind::Int32;
  case Want::Int64:
    return K == ArgKind::Int64 || K == ArgKind::Uint64;
  case Want::Uint64:
    return K == ArgKind::Uint64;
  case Want::Character:
    return K == ArgKind::Character;
  case Want::Narrow:
    return K == ArgKind::NarrowText;
  case Want::Wide:
    return K == ArgKind::WideText;
  case Want::Guid:
    return K == ArgKind::GuidPointer;
  case Want::Time:
    return K == ArgKind::TimePointer;
  }
  return false;
}

// Walks the directives the way the engine reads them and checks each value
// taken against the next argument. Returns false on any mismatch or count error.
template <typename Char>
constexpr bool FormatMatches(const Char* Format, UINTN Length, const ArgKind* Kinds,
                             UINTN KindCount) {
  UINTN Next = 0;
  auto Take = [&](Want W) {
    if (Next >= KindCount) return false;
    return Accepts(W, Kinds[Next++]);
  };
  for (UINTN I = 0; I < Length && Format[I] != 0; ++I) {
    if (Format[I] != '%') continue;
    bool Wide64 = false;
    ++I;
    for (; I < Length && Format[I] != 0; ++I) {
      Char C = Format[I];
      if (C == '-' || C == '+' || C == ' ' || C == ',' || C == '.' || (C >= '0' && C <= '9'))
        continue;
      if (C == 'l' || C == 'L') {
        Wide64 = true;
        continue;
      }
      if (C == '*') {
        if (!Take(Want::Uint64)) return false;
        continue;
      }
      break;
    }
    if (I >= Length || Format[I] == 0) break;
    switch (Format[I]) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
      if (!Take(Wide64 ? Want::Int64 : Want::Int32)) return false;
      break;
    case 'p':
      if (!Take(Want::Int64)) return false;
      break;
    case 'c':
      if (!Take(Want::Character)) return false;
      break;
    case 'a':
      if (!Take(Want::Narrow)) return false;
      break;
    case 's':
    case 'S':
      if (!Take(Want::Wide)) return false;
      break;
    case 'g':
      if (!Take(Want::Guid)) return false;
      break;
    case 't':
      if (!Take(Want::Time)) return false;
      break;
    case 'r':
      if (!Take(Want::Uint64)) return false;
      break;
    default:
      break; // prints the character itself and takes nothing
    }
  }
  return Next == KindCount;
}

// Called only when a check fails; not constexpr, so a failing check does not compile.
void FormatDoesNotMatchArguments();

// The characters of a literal that the engine copies as they stand: none is "%", a line
// break or zero. NotPlainText for any other.
inline constexpr UINTN NotPlainText = ~UINTN{0};
template <typename Char> constexpr UINTN PlainTextCount(const Char* Format, UINTN Length) {
  for (UINTN I = 0; I + 1 < Length; ++I)
    if (Format[I] == '%' || Format[I] == '\n' || Format[I] == '\r' || Format[I] == 0)
      return NotPlainText;
  return Length - 1;
}

template <typename Char, typename... Args> struct CheckedFormat {
  const Char* Text;
#if !defined(__OPTIMIZE_SIZE__)
  UINTN PlainCount = NotPlainText; // fast builds copy a plain literal without the engine
#endif
  template <UINTN N> consteval CheckedFormat(const Char (&Literal)[N]) : Text(Literal) {
#if !defined(__OPTIMIZE_SIZE__)
    PlainCount = PlainTextCount(Literal, N);
#endif
    static_assert(N <= MaxStringLength, "the engine measures no literal, so none may be too long");
    constexpr ArgKind Kinds[] = {KindOf<Args>()..., ArgKind::Unsupported};
    if (!FormatMatches(Literal, N, Kinds, sizeof...(Args))) FormatDoesNotMatchArguments();
  }
};

template <typename T> inline UINT64 ToSlot(T Value) {
  if constexpr (PointerTraits<T>::IsPointer) {
    return static_cast<UINT64>(reinterpret_cast<UINTN>(Value));
  } else if constexpr (IsSame<T, CHAR8>) {
    return static_cast<UINT8>(Value); // a character, never sign-extended
  } else if constexpr (__is_enum(T)) {
    return static_cast<UINT64>(static_cast<INT64>(Value));
  } else if constexpr (IsSigned<T>) {
    return static_cast<UINT64>(static_cast<INT64>(Value)); // sign-extended
  } else {
    return static_cast<UINT64>(Value); // zero-extended
  }
}

} // namespace format_detail

// A literal format checked against the argument types at compile time.
template <typename... Args>
using WideFormat = format_detail::CheckedFormat<CHAR16, format_detail::TypeIdentityT<Args>...>;
template <typename... Args>
using NarrowFormat = format_detail::CheckedFormat<CHAR8, format_detail::TypeIdentityT<Args>...>;

// Packs arguments into slots on the caller's stack; the list lives for the full expression.
template <UINTN N> struct SlotArray {
  UINT64 Slots[N == 0 ? 1 : N];
  FormatArgs List() const { return FormatArgs{Slots, N}; }
};
template <typename... Args> inline SlotArray<sizeof...(Args)> PackArgs(Args... Values) {
  return SlotArray<sizeof...(Args)>{{format_detail::ToSlot(Values)...}};
}
