#include "form1.h"

#include "numerals.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QValidator>

#include <fontconfig/fontconfig.h>

#include <functional>
#include <limits>

namespace {

// Geometry is laid out in twips, 15 to the pixel.
constexpr int twips(int t)
{
    return t / 15;
}

const QString input_font_name = QStringLiteral("ＭＳ ゴシック");

// The family to use for "ＭＳ ゴシック". Matched alone, the name gives a Latin
// sans face here (the IPA fonts carry no alias for it), so fontconfig is
// asked for a Japanese face, Gothic before Mincho; the face must cover
// Japanese, and Qt must know it as such. Empty if no face qualifies.
QString japanese_gothic_family()
{
    const QByteArray query = (input_font_name + QStringLiteral(",sans-serif:lang=ja")).toUtf8();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.constData()));
    if (!pattern)
        return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    QString family;
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcLangSet* langs = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
            FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);

    if (!family.isEmpty() && !QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
        family.clear();
    return family;
}

// Text1 holds at most this many characters: far more than any number needs
// with leading zeros and spaces around it, and few enough that each key
// press lays out the whole line at once (0.4 ms here; 32 ms at 100,000
// characters, which made typing a long number freeze the window).
constexpr int text1_limit = 1000;

// Refuses an edit that would make Text1 longer than its limit, whole: a
// long paste is neither cut to fit (a cut number is a wrong one) nor
// dropped unsaid.
class LengthLimit : public QValidator {
public:
    LengthLimit(std::function<void()> refused, QObject* parent) : QValidator(parent), refused(std::move(refused)) {}

    State validate(QString& input, int&) const override
    {
        if (input.size() <= text1_limit)
            return Acceptable;
        refused();
        return Invalid;
    }

private:
    std::function<void()> refused;
};

QFont input_font()
{
    const QString family = japanese_gothic_family();
    // Without a Japanese face the name is kept and Qt falls back per glyph.
    QFont font(family.isEmpty() ? input_font_name : family, 9, QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

QString missing_japanese_font()
{
    if (!japanese_gothic_family().isEmpty())
        return {};
    // Any face with Japanese glyphs serves, Gothic or not.
    return QStringLiteral("日本語の文字を持つフォントが一つもありません。fonts-ipafont-gothic などを入れてください。"
                          " / No font with Japanese glyphs was found; install one, such as fonts-ipafont-gothic.");
}

Form1::Form1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("漢数字"));
    QIcon icon;
    for (const int size : {32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/numoji.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    setFixedSize(twips(3240), twips(735));

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(120), twips(120), twips(1215), twips(270));
    Text1->setText(QStringLiteral("1"));
    Text1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1->setFont(input_font());
    // Qt's own maximum length would cut a long paste silently; the limit is
    // the validator's, which refuses it whole.
    Text1->setMaxLength(std::numeric_limits<int>::max());
    Text1->setValidator(new LengthLimit(
        [this] {
            QApplication::beep();
            Text2->setPlainText(QString::fromUtf8(length_refusal));
        },
        Text1));
    Text1->installEventFilter(this);

    Text2 = new QPlainTextEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(twips(1440), twips(120), twips(1695), twips(495));
    Text2->setPlainText(QStringLiteral("Text2"));
    Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next box instead of being typed into this one.
    Text2->setTabChangesFocus(true);

    setTabOrder(Text1, Text2);
    Text1->setFocus();
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred once, when first shown: only then is the frame around the
    // client area known.
    if (centred)
        return;
    centred = true;
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        const QSize outer = frameGeometry().size();
        move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The character the key types; both Enter keys type a carriage
        // return, whatever text the platform attaches to them.
        int code = key->text().isEmpty() ? 0 : key->text().front().unicode();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            code = '\r';
        text1_key_press(code);
    }
    // No key is swallowed: Enter too goes on into the box.
    return QWidget::eventFilter(watched, event);
}

void Form1::text1_key_press(int Kc)
{
    if (Kc != '\r')
        return;
    QApplication::beep();
    Text2->setPlainText(QString::fromStdString(text2_for(Text1->text().toStdString())));
}
