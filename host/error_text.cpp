// SPDX-License-Identifier: MIT
#include "host/error_text.h"
#include "host/host_text.h"

namespace {

// Turns error codes and status values into English. One table pairs codes with fixed reasons;
// StaticReasonText searches it, ReasonText adds a fallback for codes it lacks, and the two
// Describe functions build on ReasonText, adding a byte offset for binary input or the quoted
// fault and character position for text.
struct ErrorReason {
  PathError Error;
  const char* Text;
};
constexpr ErrorReason ErrorReasons[] = {
    {PathError::UnknownKeyword, "unknown keyword"},
    {PathError::UnbalancedParentheses, "unbalanced parentheses"},
    {PathError::TextAfterParameters, "node does not end at its closing parenthesis"},
    {PathError::EmptyNode, "empty node"},
    {PathError::ParserFailed, "the keyword's parser built no node"},
    {PathError::FilePathTooLong, "file path too long for one node"},
    {PathError::EndNodeInText, "end-of-path node inside the text"},
    {PathError::NodeTooShort, "node length below 4"},
    {PathError::NodePastBuffer, "node runs past the end of the bytes"},
    {PathError::MissingEnd, "no end-of-path node"},
    {PathError::EndNodeWithData, "end-of-path node with data"},
    {PathError::OptionTruncated, "load option shorter than its 6-byte header"},
    {PathError::DescriptionUnterminated, "description without its zero terminator"},
    {PathError::FilePathListPastEnd, "file path list runs past the end of the option"},
    {PathError::FilePathListEmpty, "empty file path list"},
    {PathError::OutOfResources, "out of memory"},
};

} // namespace

const char* StaticReasonText(PathError Error) {
  for (const ErrorReason& Reason : ErrorReasons)
    if (Reason.Error == Error) return Reason.Text;
  // Null marks a code that the table lacks, which ReasonText relies on to pick its numeric form.
  return nullptr;
}

std::string ReasonText(PathError Error) {
  if (const char* Text = StaticReasonText(Error)) return Text;
  return "error " + std::to_string(static_cast<UINT32>(Error));
}

std::string DescribeBinaryError(const PathStatus& Status) {
  std::string Text = ReasonText(Status.Error) + " at byte " + std::to_string(Status.Position);
  // Extent is printed as a length for these three errors; for others the offset stands alone.
  if (Status.Error == PathError::NodeTooShort || Status.Error == PathError::NodePastBuffer ||
      Status.Error == PathError::EndNodeWithData)
    Text += " (length " + std::to_string(Status.Extent) + ")";
  return Text;
}

std::string DescribeTextError(const PathStatus& Status, const std::u16string& Text) {
  std::string Reason = ReasonText(Status.Error);
  // A zero Extent means there is nothing to quote. Otherwise Position must not exceed the text's
  // size, or substr throws; an Extent past the end is cut there.
  if (Status.Extent != 0)
    Reason += " " + QuoteInput(Ucs2ToLine(Text.substr(Status.Position, Status.Extent)));
  return Reason + " at character " + std::to_string(Status.Position);
}
