// The preview's two answers; see check_show_text.h.
#include "check/check_show_text.h"

#include <string_view>

#include "bbsfiles/user_file.h"
#include "platform/cp437.h"

namespace acctinfo {

namespace {

// A character of the DOS character set as the PC screen shows it: code 0 as the blank
// the door sends for it, the other control codes and DEL as their glyphs.
void AppendGlyph(uint8_t code, std::string& out) {
  constexpr uint8_t kDelete = 127;
  constexpr char32_t kHouse = U'\u2302';  // DEL's glyph on the PC screen
  AppendUtf8(code == kDelete ? kHouse : Cp437ControlGlyph(code), out);
}

std::string GlyphText(std::string_view dosText) {
  std::string text;
  for (char c : dosText) AppendGlyph(static_cast<uint8_t>(c), text);
  return text;
}

std::string Quote(const std::string& dosText) {
  std::string quoted(1, '"');
  quoted += GlyphText(dosText);
  quoted += '"';
  return quoted;
}

}  // namespace

std::string ShownScreenText(const ShownScreen& shown) {
  const std::string node = std::to_string(shown.node);
  std::string text = "user " + std::to_string(shown.user);
  if (shown.user == shown.onlineUser) {
    text += ", the caller online on node " + node;
  } else {
    text += ", as if online on node " + node + ", where ";
    text += NamesUserRecord(shown.onlineUser) ? "user " + std::to_string(shown.onlineUser) + " is"
                                              : std::string("nobody is");
  }
  text += "\nlevel name: " + Quote(shown.levelName);
  if (shown.levelEntry > 0) {
    text += ", entry " + std::to_string(shown.levelEntry) + " of the level table";
  } else {
    text += ", as no entry of the level table matches the user's levels, attributes and time "
            "limits";
  }
  text += "\nmessage file: " + GlyphText(shown.messageFile);
  text += shown.levelsOwnFile ? ", the level's own" : ", as the level has no file of its own";
  text += "\n\n";
  for (const StatusRow& row : shown.screen) {
    for (const StatusPiece& piece : row.pieces) text += GlyphText(piece.text);
    text += '\n';  // the final prompt's too, so that the shell's prompt starts a line
  }
  return text;
}

std::string ShownScreenColourBytes(const ShownScreen& shown, ConsoleEncoder encoder) {
  std::string bytes;
  EncodeReportPreparation(true, encoder, bytes);
  for (const StretchBetweenPolls& stretch : RenderStatusTable(shown.screen, true, encoder)) {
    bytes += stretch.bytes;
    encoder = stretch.encoder;
  }
  // Where the door clears the screen after the caller's key, the shell that follows
  // the preview keeps what it shows.
  EncodeAttributesReset(encoder, bytes);
  EncodeLineEnd(encoder, bytes);
  return bytes;
}

}  // namespace acctinfo
