// Feeds a terminal of xterm.js (@xterm/headless, the terminal VS Code embeds) the bytes of a
// file, decoded as UTF-8, and prints its cells in the form of the door's own screen dump
// (KORVEX_SCREEN_DUMP): one line of glyphs per row, one line of PC attributes per row (two hex
// digits a cell: blink, background, foreground), and "cursor COLUMN ROW", 1-based.
//
//   node render.js FILE [COLUMNS ROWS]
'use strict';
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

const [file, columnsArg, rowsArg] = process.argv.slice(2);
const columns = Number(columnsArg || 80);
const rows = Number(rowsArg || 25);
const term = new Terminal({ cols: columns, rows: rows, allowProposedApi: true, scrollback: 0 });

// ANSI colour numbers (30-37, 40-47) to the PC's: black, red, green, yellow (brown), blue,
// magenta, cyan, white.
const PC_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7];

function foreground(cell) {
  let c = 7;
  if (cell.isFgPalette()) {
    const i = cell.getFgColor();
    c = i < 8 ? PC_COLOUR[i] : i < 16 ? PC_COLOUR[i - 8] + 8 : 7;
  }
  if (cell.isBold() && c < 8) c += 8;
  return c;
}

function background(cell) {
  if (!cell.isBgPalette()) return 0;
  const i = cell.getBgColor();
  return i < 16 ? PC_COLOUR[i % 8] : 0;
}

const hex = (n) => n.toString(16).toUpperCase().padStart(2, '0');

term.write(new Uint8Array(fs.readFileSync(file)), () => {
  const buffer = term.buffer.active;
  const glyphs = [];
  const attributes = [];
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    let g = '';
    let a = '';
    for (let x = 0; x < columns; ++x) {
      const cell = line.getCell(x);
      g += cell.getChars() || ' ';
      a += hex((cell.isBlink() ? 0x80 : 0) | (background(cell) << 4) | foreground(cell));
    }
    glyphs.push(g);
    attributes.push(a);
  }
  process.stdout.write(glyphs.join('\n') + '\n' + attributes.join('\n') + '\n' +
                       `cursor ${buffer.cursorX + 1} ${buffer.cursorY + 1}\n`);
});
