#include "formulas/worksheet.hpp"

#include <limits>
#include <locale>

#include "console/core/backend.hpp"
#include "console/core/exit_status.hpp"
#include "numbers/format.hpp"
#include "numbers/read.hpp"

namespace formulas {

namespace {

// Numbers go out as the single-precision values the worksheet holds.
class WorksheetNumPut final : public std::num_put<char> {
 public:
  using std::num_put<char>::num_put;

 protected:
  iter_type do_put(iter_type out, std::ios_base&, char, double value) const override { return put(out, value); }
  iter_type do_put(iter_type out, std::ios_base&, char, long double value) const override { return put(out, value); }

 private:
  template <typename Real>
  static iter_type put(iter_type out, Real value) {
    char text[numbers::max_number_chars];
    const char* end = numbers::format_number(static_cast<float>(value), text);
    for (const char* p = text; p != end; ++p) *out++ = *p;
    return out;
  }
};

}  // namespace

void use_worksheet_numbers(std::ostream& out) {
  // One for the program's life, which no locale deletes (its count starts
  // at 1): a locale that cannot be made for want of memory leaves nothing
  // behind.
  static WorksheetNumPut numbers(1);
  out.imbue(std::locale(out.getloc(), &numbers));
}

void coloured_set_up(console::Console& con, std::string_view header) {
  clear_whole_screen(con);
  con.textcolor(console::yellow);
  con.cprintf(header);
}

void ask(console::Console& con, float& value, const Prompt& prompt) {
  prompt(con.cout);
  while (!numbers::read_number(con.cin, value)) {
    // The console's line input never reports an end of its own: it throws
    // Quit when the terminal goes away. An end here means a stream that
    // cannot deliver any more, so the program ends as if the terminal went.
    if (con.cin.eof()) throw console::Quit{console::exit_status::console_lost};
    con.cin.clear();
    con.cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    con.cout << "Tas nav skaitlis! Ievadiet velreiz."
             << "\n";
    prompt(con.cout);
  }
}

void ask(console::Console& con, float& value, std::string_view prompt) {
  ask(con, value, [prompt](std::ostream& out) { out << prompt; });
}

}  // namespace formulas
