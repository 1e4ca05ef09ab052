/*
 * Tests MaidenheadGridFormatter in three ways. format only changes letter case: it upper-cases
 * positions 0–1 and 8–9, lower-cases positions 4–5 and leaves everything else as typed.
 * formatEditUpdate applies that to an edit and places the caret. As a validator on a QLineEdit it
 * normalises text while keys are typed.
 */
#include "utils/maidenhead_grid_formatter.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using EditValue = MaidenheadGridFormatter::EditValue;

TEST(MaidenheadGridFormatter, FormatsOnlyTheLetterPairsItOwns)
{
    // "ßx" stays "ßX" because upper-casing ß would give two characters and shift every later
    // position. Text with no letters in the pair positions, such as the coordinates, comes back
    // unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QString()},
        {QStringLiteral("j"), QStringLiteral("J")},
        {QStringLiteral("jn58TD12ab"), QStringLiteral("JN58td12AB")},
        {QStringLiteral("jn58TD12abcdEF"), QStringLiteral("JN58td12ABcdEF")}, // beyond the tenth as typed
        {QStringLiteral("jn58Td"), QStringLiteral("JN58td")},
        {QStringLiteral("jnAB"), QStringLiteral("JNAB")},                     // not validated
        {QStringLiteral("40.7128,-74.0060"), QStringLiteral("40.7128,-74.0060")},
        {QStringLiteral("hf25ab12"), QStringLiteral("HF25ab12")},
        {QStringLiteral("ßx"), QStringLiteral("ßX")},                         // no character added
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MaidenheadGridFormatter::format(in), out) << in.toStdString();
}

TEST(MaidenheadGridFormatter, EditUpdatePassesUnchangedTextsAndMovesTheCaretOtherwise)
{
    // An EditValue holds the text and two caret positions; this is the value before the edit.
    const EditValue old{QStringLiteral("JN5"), 3, 3};

    const EditValue alreadyFormatted{QStringLiteral("JN58"), 2, 2};
    // Text already in the formatter's shape passes through with its caret untouched, here 2.
    EXPECT_EQ(MaidenheadGridFormatter::formatEditUpdate(old, alreadyFormatted), alreadyFormatted);

    const EditValue empty{QString(), 0, 0};
    EXPECT_EQ(MaidenheadGridFormatter::formatEditUpdate(old, empty), empty);

    const EditValue typed{QStringLiteral("jN58"), 1, 1};
    // "jN58" becomes "JN58" and the caret moves to the end, 4, though the typed caret was 1.
    EXPECT_EQ(MaidenheadGridFormatter::formatEditUpdate(old, typed), (EditValue{QStringLiteral("JN58"), 4, 4}));
}

TEST(MaidenheadGridFormatter, NormalisesWhileTypingInALineEdit)
{
    QLineEdit edit;
    MaidenheadGridFormatter formatter;
    // setValidator accepts the formatter, so it is a QValidator. The line edit then runs it on
    // each insert.
    edit.setValidator(&formatter);
    for (QChar c : QStringLiteral("jn58TD12abx"))
        edit.insert(QString(c));
    EXPECT_EQ(edit.text(), QStringLiteral("JN58td12ABx"));
    // Eleven characters were typed one by one, so the caret ends after the last, at 11.
    EXPECT_EQ(edit.cursorPosition(), 11);

    edit.setCursorPosition(2);
    // After this insert the letter pairs shift one place, yet they already have the expected case.
    edit.insert(QStringLiteral("x")); // nothing to change: the caret stays
    EXPECT_EQ(edit.text(), QStringLiteral("JNx58td12ABx"));
    EXPECT_EQ(edit.cursorPosition(), 3);
}

} // namespace
