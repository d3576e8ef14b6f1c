#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// Why the window cannot write Japanese ("日本語 / English"), or empty when it
// can. Needs the application object.
QString missing_japanese_font();

// The converter's window: a number typed into Text1 is written in kanji
// numerals into Text2 on Enter.
class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void text1_key_press(int Kc);

    QLineEdit* Text1;
    QPlainTextEdit* Text2;
    bool centred = false;
};
