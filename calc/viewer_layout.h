// The viewer core's rules written again, independently, for its tests and its fuzz target: a
// text's body laid into rows and screens, and what viewer-demo writes for a run of keys over it;
// and the same run through the core itself.
#ifndef QUORVEL_CALC_VIEWER_LAYOUT_H_
#define QUORVEL_CALC_VIEWER_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qv_view.h"

namespace calc_test {

using Bytes = std::vector<std::uint8_t>;

// A row as the viewer shows it: '=' a line's first, '+' one after, '~' blank.
struct Row {
  char kind;
  std::uint8_t command;
  Bytes text;
  std::size_t start;  ///< in the body, of its first byte (a line's command character)
  std::size_t line;   ///< from 0
};

// The rows of a text's body (its lines, each led by its command character and ended by 0x0D;
// the last one's end is the body's end) wrapped at `width`: a row ends at the last space that
// leaves at most `width` characters before it, the space dropped, or is cut at the width.
inline std::vector<Row> Layout(const Bytes& body, std::size_t width) {
  std::vector<Row> rows;
  std::size_t line_start = 0;
  for (std::size_t line = 0; line_start < body.size(); ++line) {
    std::size_t line_end = line_start;
    while (line_end < body.size() && body[line_end] != 0x0D) ++line_end;
    std::uint8_t command = 0;
    std::size_t chars = line_start;
    if (line_end > line_start) command = body[chars++];
    std::size_t i = chars;
    bool first = true;
    do {
      Row row{first ? '=' : '+', command, {}, first ? line_start : i, line};
      std::size_t end = i + width;
      std::size_t next = end;
      if (line_end - i <= width) {
        end = next = line_end;
      } else {
        for (std::size_t j = end; j > i; --j) {
          if (body[j] == ' ') {
            end = j;
            next = j + 1;
            break;
          }
        }
      }
      row.text.assign(body.begin() + static_cast<std::ptrdiff_t>(i),
                      body.begin() + static_cast<std::ptrdiff_t>(end));
      if (!first) row.command = 0;
      rows.push_back(row);
      i = next;
      first = false;
    } while (i < line_end);
    line_start = line_end + 1;
  }
  return rows;
}

// What viewer-demo writes for `keys` (its comment says how) over the rows of a body.
inline std::string Expected(const Bytes& body, std::size_t width, std::size_t height,
                            const std::string& keys) {
  const std::vector<Row> rows = Layout(body, width);
  const std::size_t screens = rows.empty() ? 1 : (rows.size() + height - 1) / height;
  const std::size_t last = screens - 1;
  std::string out;
  // The screen shown: its top row; after a jump, the screens count from the jump's ("+S").
  std::size_t top = 0;
  std::size_t screen = 0;
  bool anchored = false;
  auto draw = [&] {
    const bool at_last = top + height >= rows.size();
    out += std::string(anchored ? "screen +" : "screen ") + std::to_string(screen) + " line " +
           std::to_string(top < rows.size() ? rows[top].line + 1 : 1) + (at_last ? " last" : "") +
           "\n";
    for (std::size_t r = top; r < top + height; ++r) {
      if (r >= rows.size()) {
        out += "~\n";
        continue;
      }
      out += rows[r].kind;
      if (rows[r].kind == '=') out += static_cast<char>(rows[r].command);
      out.append(rows[r].text.begin(), rows[r].text.end());
      out += "\n";
    }
  };
  auto show = [&](std::size_t s) {  // screen s from the text's start, or the last
    screen = s < last ? s : last;
    top = screen * height;
    anchored = false;
    draw();
  };
  auto at_top = [&](std::size_t row) {  // a jump: that row at the top
    top = row;
    screen = 0;
    anchored = row != 0;
    draw();
  };
  auto is_last = [&] { return top + height >= rows.size(); };
  auto next = [&] {
    top += height;
    ++screen;
    draw();
  };
  auto back = [&] {
    if (screen > 0) {
      top -= height;
      --screen;
      draw();
    } else if (top <= height) {
      show(0);
    } else {
      at_top(top - height);
    }
  };
  // The first row of the first line for which `found` holds, or of the last line.
  auto jump = [&](auto found) {
    std::size_t r = 0;
    std::size_t last_line = 0;
    while (r < rows.size() && !(rows[r].kind == '=' && found(r))) {
      if (rows[r].kind == '=') last_line = r;
      ++r;
    }
    at_top(r < rows.size() ? r : last_line);
  };
  show(0);
  for (std::size_t k = 0; k < keys.size();) {
    char key = keys[k++];
    auto number = [&] {
      unsigned long v = 0;
      while (k < keys.size() && keys[k] >= '0' && keys[k] <= '9') v = v * 10 + (keys[k++] - '0');
      return v;
    };
    if (key == 'n' && !is_last()) next();
    if (key == 'b' && (screen > 0 || anchored)) back();
    while (key == 'N' && !is_last()) next();
    while (key == 'B' && (screen > 0 || anchored)) back();
    if (key == 's') show(number());
    if (key == 'l') {
      unsigned long line = number();
      line = line ? line - 1 : 0;
      jump([&](std::size_t r) { return rows[r].line >= line; });
    }
    if (key == 'j') {
      unsigned long num = number();
      ++k;  // '/'
      unsigned long den = number();
      std::size_t at = body.size() * num / den;
      jump([&](std::size_t r) { return rows[r].start >= at; });
    }
  }
  return out;
}

// The same keys through the core (qv_view_open on `variable`), written as viewer-demo writes
// them; *err is the refusal that ended them.
inline std::string ShownByCore(const Bytes& variable, unsigned width, unsigned height,
                               const std::string& keys, qv_err* err) {
  struct Shown {
    std::string out;
    std::string rows;
  } shown;
  auto draw = [](void* author, std::uint8_t, const qv_view_row* r) {
    std::string& rows = static_cast<Shown*>(author)->rows;
    if (r->flags & QV_VIEW_BLANK) {
      rows += '~';
    } else if (r->flags & QV_VIEW_FIRST) {
      rows += '=';
      rows += static_cast<char>(r->command);
    } else {
      rows += '+';
    }
    rows.append(r->text, r->text + r->length);
    rows += '\n';
  };
  qv_state st;
  qv_view view;
  auto heading = [&] {
    if (shown.rows.empty()) return;
    shown.out += (view.anchored ? "screen +" : "screen ") + std::to_string(view.screen) + " line " +
                 std::to_string(view.line + 1) + (view.last ? " last" : "") + "\n" + shown.rows;
    shown.rows.clear();
  };
  *err = qv_view_open(&view, &st, variable.data(), static_cast<std::uint32_t>(variable.size()),
                      width, height, draw, &shown);
  if (!*err) heading();
  for (std::size_t k = 0; !*err && k < keys.size();) {
    char key = keys[k++];
    auto number = [&] {
      unsigned long v = 0;
      while (k < keys.size() && keys[k] >= '0' && keys[k] <= '9') v = v * 10 + (keys[k++] - '0');
      return static_cast<std::uint16_t>(v);
    };
    if (key == 'n') *err = qv_view_next(&view);
    if (key == 'b') *err = qv_view_back(&view);
    for (; key == 'N' && !*err && !view.last; heading()) *err = qv_view_next(&view);
    for (; key == 'B' && !*err && (view.screen || view.anchored); heading()) {
      *err = qv_view_back(&view);
    }
    if (key == 's') *err = qv_view_show(&view, number());
    if (key == 'l') *err = qv_view_jump_line(&view, number());
    if (key == 'j') {
      std::uint16_t num = number();
      ++k;  // '/'
      *err = qv_view_jump(&view, num, number());
    }
    if (!*err) heading();
  }
  return shown.out;
}

}  // namespace calc_test

#endif  // QUORVEL_CALC_VIEWER_LAYOUT_H_
