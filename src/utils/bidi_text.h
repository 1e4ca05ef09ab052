#pragma once

#include <QString>

// Mixed right-to-left and Latin text. In an Arabic sentence a Latin word and
// the number after it read as one left-to-right run ("SSB/CW · 100" would
// take the 100 that belongs to the next phrase); set apart, each Latin word
// keeps its own place in the sentence and the numbers stay with their units.
namespace bidi_text {

// The text with every run of Latin letters (joined by "/", "-" or "." and
// holding digits after its first letter, as in "SSB/CW" or "QO-100") set
// between a left-to-right isolate and its closing mark.
QString isolateLatinRuns(const QString &text);

} // namespace bidi_text
