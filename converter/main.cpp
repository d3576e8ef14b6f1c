#include "form1.h"
#include "posix_streams.h"

#include <QApplication>
#include <QMessageBox>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

// A display Qt can open the window on, as far as can be told without
// starting Qt: an X or Wayland display, or a platform chosen by name.
bool has_display()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Qt is started only for the window: converting on the command line
    // needs no display.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    {
        FileInput in(STDIN_FILENO);
        FileOutput out(STDOUT_FILENO);
        FileOutput err(STDERR_FILENO);
        if (const std::optional<int> status =
                run_command_line(args, has_display(), isatty(STDIN_FILENO) == 1, in, out, err))
            return *status;
    }

    QApplication app(argc, argv);
    // Without a Japanese face every character of the window would be an
    // empty box.
    if (const QString missing = missing_japanese_font(); !missing.isEmpty()) {
        std::cerr << missing.toStdString() << std::endl;
        // The box has no Japanese glyphs either: its English half.
        QMessageBox::critical(nullptr, QStringLiteral("漢数字"), missing.section(QStringLiteral(" / "), 1));
        return 1;
    }
    Form1 form;
    form.show();
    return QApplication::exec();
}
