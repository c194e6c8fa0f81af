// The sysop chat (F2): rows 19-24 of both screens, a header row and a typing area in which both
// sides type in their own colours, with simple word wrap. Escape from either side ends it.
#pragma once

namespace korvex {

void SysopChat();
// Starts the next line of the typing area; `wrapped` when word wrap asked for it.
void ChatNewLine(bool wrapped);

}  // namespace korvex
