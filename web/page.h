// The web page's calls into our libraries, compiled to WebAssembly: making a calculator text
// file as mktext makes it, compressing and restoring a file's content as quorvel and unquorvel
// do, and showing a text on a calculator's screen through the viewer's core. Plain C calls over
// bytes in the module's memory; each call's result stays until the next call.
#ifndef QUORVEL_WEB_PAGE_H_
#define QUORVEL_WEB_PAGE_H_

#include <cstdint>

extern "C" {

/// mktext's files of the UTF-8 `text` (`length` bytes) read from the file `input`, with -n
/// `name` (none when empty), --folder `folder`, --model `model`, and --split when `split`. 0
/// when made.
int qw_make(const char* text, int length, const char* input, const char* name, const char* folder,
            const char* model, int split);
/// quorvel's new file of the text file `file` named `name`. 0 when made.
int qw_compress(const std::uint8_t* file, int length, const char* name);
/// unquorvel's restored file of `file`. 0 when made.
int qw_restore(const std::uint8_t* file, int length, const char* name);

/// The last call's result: the files made (none on a refusal); file i's bytes, its name and what
/// the program says of it on standard output; and the program's lines on standard error (the
/// refusal, or warnings).
int qw_count();
const std::uint8_t* qw_bytes(int i);
int qw_size(int i);
const char* qw_name(int i);
const char* qw_message(int i);
const char* qw_notes();

/// Shows the text of the calculator text file `file`, compressed (as it is) or not (as quorvel
/// would compress it), in screens of `height` rows of `width` characters. A qv_err, 0 when shown.
int qw_view_open(const std::uint8_t* file, int length, int width, int height);
/// A key on the screen shown: 0 next, 1 back, 2 screen a, 3 the fraction a/b, 4 line a. A qv_err;
/// after an error nothing is shown until the next qw_view_open.
int qw_view_key(int key, int a, int b);
/// The rows of the screen shown, qw_row_bytes() each: the row's flags (QV_VIEW_FIRST,
/// QV_VIEW_BLANK), its line's command character, its length, and its characters.
const std::uint8_t* qw_view_rows();
/// The rows the last call drew: none when the screen stayed as it was (next at the last one).
int qw_view_drawn();
int qw_row_bytes();
/// The screen shown (from 0), the line of its first row (from 0), and whether it is the last.
int qw_view_screen();
int qw_view_line();
int qw_view_last();
/// What the viewer says of a qv_err.
const char* qw_view_message(int err);

/// The UTF-8 of a NUL-terminated string of the calculator's characters.
const char* qw_utf8(const char* calculator_text);

}  // extern "C"

#endif  // QUORVEL_WEB_PAGE_H_
