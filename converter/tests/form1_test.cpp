/*
 * Drives a real window with simulated keys and input method commits, then compares what its two
 * boxes hold. A test puts text into Text1, presses Enter and reads the conversion or the refusal
 * from Text2. The window is built anew before a test or data row and deleted after it, so no text
 * carries over from one to the next. Keys need the window active, so setup waits for that before
 * it looks up the boxes by object name.
 */
#include "form1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QtMath>

namespace {

// What Text2 says of a paste longer than Text1 takes.
const QString length_refusal = QStringLiteral("1000文字までです");

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each test and
// data row. A slot ending in _data isn't a test itself: it fills the table whose rows QFETCH reads
// in the slot of the same name without the ending.
class Form1Test : public QObject {
    Q_OBJECT

private:
    // Owned here, made in init() and deleted in cleanup(). The two boxes are its children and go
    // with it, so their pointers are good only between those two calls.
    Form1* form = nullptr;
    QLineEdit* text1 = nullptr;
    QPlainTextEdit* text2 = nullptr;

    // Typing replaces the selected text. An empty string types nothing and so leaves the old text
    // in place, and keyClicks() can't produce kanji or full-width digits; tests that need those
    // send a QInputMethodEvent instead.
    void enter_text(const QString& typed)
    {
        text1->selectAll();
        QTest::keyClicks(text1, typed);
        QTest::keyClick(text1, Qt::Key_Return);
    }

private slots:
    void init()
    {
        form = new Form1;
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        text1 = form->findChild<QLineEdit*>(QStringLiteral("Text1"));
        text2 = form->findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
        QVERIFY(text1);
        QVERIFY(text2);
    }

    void cleanup()
    {
        delete form;
        form = nullptr;
    }

    void window_is_a_fixed_captioned_box_in_the_middle_of_the_screen()
    {
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("漢数字"));
        // The same size as minimum and maximum is what keeps the window from being resized.
        QCOMPARE(form->size(), QSize(216, 49));
        QCOMPARE(form->minimumSize(), QSize(216, 49));
        QCOMPARE(form->maximumSize(), QSize(216, 49));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        const QRect area = form->screen()->availableGeometry();
        const QPoint off = form->frameGeometry().center() - area.center();
        // Centres are whole pixels, rounded, so an odd and an even length can differ by one even
        // when the window is placed correctly.
        QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1,
                 qPrintable(QStringLiteral("window centre is off by (%1, %2)").arg(off.x()).arg(off.y())));
    }

    void boxes_sit_where_they_belong()
    {
        // Twips / 15: Text1 at (120, 120) 1215 x 270, Text2 at (1440, 120) 1695 x 495.
        QCOMPARE(text1->geometry(), QRect(8, 8, 81, 18));
        // 1440 / 15 = 96, 120 / 15 = 8, 1695 / 15 = 113 and 495 / 15 = 33.
        QCOMPARE(text2->geometry(), QRect(96, 8, 113, 33));
    }

    void boxes_start_with_their_texts_and_settings()
    {
        QCOMPARE(text1->text(), QStringLiteral("1"));
        QCOMPARE(text1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // This starting text serves other tests as the sign that no conversion has run yet.
        QCOMPARE(text2->toPlainText(), QStringLiteral("Text2"));
        QCOMPARE(text2->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(text2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(text2->horizontalScrollBar()->isVisible());
    }

    void focus_starts_in_text1_and_tab_moves_to_text2()
    {
        QCOMPARE(QApplication::focusWidget(), text1);
        QTest::keyClick(text1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), text2);
        QCOMPARE(text2->toPlainText(), QStringLiteral("Text2"));
    }

    void input_font_is_a_nine_point_japanese_gothic()
    {
        const QFont font = text1->font();
        // QFontInfo tells which font was really matched, while QFont only repeats what was asked
        // for.
        const QFontInfo info(font);
        QCOMPARE(info.pointSize(), 9);
        QCOMPARE(info.weight(), int(QFont::Normal));
        QVERIFY2(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Japanese),
                 qPrintable(info.family()));
        for (const char* serif : {"Mincho", "明朝", "Serif"})
            QVERIFY2(!info.family().contains(QString::fromUtf8(serif)), qPrintable(info.family()));

        // The face itself, not a fallback, draws kana, kanji and digits.
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Japanese);
        QVERIFY(raw.isValid());
        // Each of these characters is one UTF-16 unit, so going by QChar doesn't split any.
        for (const QChar c : QStringLiteral("漢数字ゴシック一二三万億兆0123"))
            QVERIFY2(raw.supportsCharacter(c),
                     qPrintable(QString(c) + QStringLiteral(" missing in ") + raw.familyName()));
    }

    void enter_writes_the_typed_number_in_text2()
    {
        // The keys add to the "1" the box starts with, which makes 123456789.
        QTest::keyClicks(text1, QStringLiteral("23456789"));
        QCOMPARE(text1->text(), QStringLiteral("123456789"));
        // Typing alone must leave Text2 as it was; the conversion waits for Enter.
        QCOMPARE(text2->toPlainText(), QStringLiteral("Text2"));

        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(text2->toPlainText(), QStringLiteral("一億二千三百四十五万六千七百八十九"));
        QCOMPARE(text1->text(), QStringLiteral("123456789"));

        // Full-width digits come as an input method commits them.
        text1->clear();
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("１０００１"));
        QApplication::sendEvent(text1, &commit);
        QCOMPARE(text1->text(), QStringLiteral("１０００１"));
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(text2->toPlainText(), QStringLiteral("一万一"));
    }

    void keypad_enter_converts_too()
    {
        text1->selectAll();
        QTest::keyClicks(text1, QStringLiteral("10000"));
        QTest::keyClick(text1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(text2->toPlainText(), QStringLiteral("一万"));
    }

    void other_keys_do_not_convert()
    {
        // The text goes from "1" to "10 " and, after Backspace, to "10". A conversion at any of
        // these keys would have replaced "Text2".
        QTest::keyClicks(text1, QStringLiteral("0 "));
        QTest::keyClick(text1, Qt::Key_Backspace);
        QTest::keyClick(text1, Qt::Key_Tab);
        QCOMPARE(text2->toPlainText(), QStringLiteral("Text2"));
    }

    void enter_still_reaches_the_box()
    {
        // The window reacts to Enter without swallowing it: the box must still emit its own
        // signal, and exactly once.
        QSignalSpy returned(text1, &QLineEdit::returnPressed);
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
        QCOMPARE(text1->text(), QStringLiteral("1"));
        QCOMPARE(text2->toPlainText(), QStringLiteral("一"));
    }

    void refused_input_shows_the_reason_and_stays_as_typed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QString() << QStringLiteral("数がありません");
        // The message names the first character that can't be read, so "abc" gives a and "12e4"
        // below gives e.
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("「a」は数字でも位でもありません");
        QTest::newRow("exponent") << QStringLiteral("12e4") << QStringLiteral("「e」は数字でも位でもありません");
        QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("「-」は数字でも位でもありません");
        QTest::newRow("fraction") << QStringLiteral("1.5") << QStringLiteral("「.」は数字でも位でもありません");
        // A 1 and 15 zeros, 16 digits: the smallest value that is refused.
        QTest::newRow("10^15") << QStringLiteral("1000000000000000") << QStringLiteral("10^15 以上です（15桁まで）");
    }

    void refused_input_shows_the_reason_and_stays_as_typed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        // Cleared rather than selected, since the "empty" row types nothing that would replace a
        // selection.
        text1->clear();
        QTest::keyClicks(text1, typed);
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(text2->toPlainText(), reason);
        QCOMPARE(text1->text(), typed);

        // The next good number replaces the message.
        enter_text(QStringLiteral("5"));
        QCOMPARE(text2->toPlainText(), QStringLiteral("五"));
    }

    void kanji_numerals_give_digits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("numoji's own numerals")
            << QStringLiteral("一億二千三百四十五万六千七百八十九") << QStringLiteral("123456789");
        QTest::newRow("kanji digits") << QStringLiteral("二〇二〇") << QStringLiteral("2020");
        // 2 x 10^8 + 3430 x 10^4 = 234300000; the digits 430 fill the places below 千.
        QTest::newRow("digits with units") << QStringLiteral("2億3千430万") << QStringLiteral("234300000");
        QTest::newRow("零") << QStringLiteral("零") << QStringLiteral("0");
        QTest::newRow("daiji") << QStringLiteral("壱拾弐萬") << QStringLiteral("120000");
        QTest::newRow("万 alone") << QStringLiteral("万") << QStringLiteral("「万」の前に数がありません");
        QTest::newRow("units out of order")
            << QStringLiteral("一万二億") << QStringLiteral("「億」が「万」の後にあります");
        // 1000 x 10^12 is exactly 10^15, the first value past the range.
        QTest::newRow("10^15") << QStringLiteral("千兆") << QStringLiteral("10^15 以上です（15桁まで）");
    }

    void kanji_numerals_give_digits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // Kanji come as an input method commits them.
        text1->clear();
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(text1, &commit);
        // Checked before Enter, so that a commit that didn't arrive isn't taken for a wrong
        // conversion.
        QCOMPARE(text1->text(), typed);
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(text2->toPlainText(), shown);
        QCOMPARE(text1->text(), typed);
    }

    void window_has_the_numoji_icon()
    {
        const QIcon icon = form->windowIcon();
        QVERIFY(!icon.isNull());
        for (const int size : {32, 48, 64, 128})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        // The picture itself, not an empty one: its middle has ink.
        const QImage picture = icon.pixmap(QSize(48, 48)).toImage();
        QCOMPARE(picture.size(), QSize(48, 48));
        // A fully transparent picture would have the right size too, but alpha 0 here.
        QVERIFY(qAlpha(picture.pixel(24, 24)) > 0);
    }

    void long_input_up_to_the_limit_is_converted_whole()
    {
        // Zeros and spaces make a long text of a short number.
        const QString pasted = QStringLiteral("  ") + QString(997, u'0') + u'5';
        // 2 spaces + 997 zeros + the 5 = 1000, exactly the limit. Leading zeros add nothing to the
        // value, so the 15-digit bound doesn't apply.
        QCOMPARE(pasted.size(), 1000);
        text1->selectAll();
        text1->insert(pasted);
        QCOMPARE(text1->text(), pasted);
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(text2->toPlainText(), QStringLiteral("五"));
    }

    void a_paste_past_the_limit_is_refused_whole_data()
    {
        QTest::addColumn<QString>("pasted");
        // 1000 zeros and the 5 make 1001 characters. The value is just 5, so length is the sole
        // ground for refusal, and a text cut to 1000 would have lost the 5.
        QTest::newRow("one character too many") << QString(1000, u'0') + u'5';
        QTest::newRow("a hundred thousand digits") << QString(99999, u'0') + u'5';
    }

    void a_paste_past_the_limit_is_refused_whole()
    {
        QFETCH(QString, pasted);
        enter_text(QStringLiteral("12"));
        QCOMPARE(text2->toPlainText(), QStringLiteral("十二"));

        // Neither cut to fit nor dropped unsaid: Text1 keeps what it had and
        // Text2 says the paste was refused, at once.
        text1->selectAll();
        // The old "12" is selected at this point, so a refused paste must not delete the selection
        // either.
        text1->insert(pasted);
        QCOMPARE(text1->text(), QStringLiteral("12"));
        // No Enter was pressed: the refusal appears on the insertion itself.
        QCOMPARE(text2->toPlainText(), length_refusal);

        // As an input method's commit too.
        enter_text(QStringLiteral("3"));
        // Replaces the first refusal, so the last check below can't pass on a message left over
        // from it.
        QCOMPARE(text2->toPlainText(), QStringLiteral("三"));
        QInputMethodEvent commit;
        commit.setCommitString(pasted);
        QApplication::sendEvent(text1, &commit);
        QCOMPARE(text1->text(), QStringLiteral("3"));
        QCOMPARE(text2->toPlainText(), length_refusal);
    }

    void a_key_past_the_limit_is_refused()
    {
        // 999 zeros and the 7 fill the box to 1000 characters, still accepted; the key pressed
        // below would be the 1001st.
        const QString full = QString(999, u'0') + u'7';
        text1->selectAll();
        text1->insert(full);
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(text2->toPlainText(), QStringLiteral("七"));
        QTest::keyClick(text1, Qt::Key_1);
        QCOMPARE(text1->text(), full);
        QCOMPARE(text2->toPlainText(), length_refusal);
    }
};

// Makes a main() that sets up the QApplication and runs the slots. The .moc file is included
// because the Q_OBJECT class is defined in a .cpp file and its generated code needs that
// definition.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
