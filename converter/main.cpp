#include "form1.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>

int main(int argc, char* argv[])
{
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
