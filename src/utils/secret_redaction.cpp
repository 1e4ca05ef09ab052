#include "utils/secret_redaction.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace secret_redaction_detail {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

int hex4(QStringView text, qsizetype at)
{
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (qsizetype k = at; k < at + 4; ++k) {
        const int h = hexValue(text[k]);
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

// A piece of the text and the bytes it may stand for.
struct Token {
    std::array<uchar, 4> bytes{};
    int byteCount = 0;
    int textLength = 0;
};

// Every reading of every text position: tokens[first[i]] to tokens[first[i + 1]] start at i.
struct Readings {
    std::vector<qsizetype> first;
    std::vector<Token> tokens;
};

void addBytes(std::vector<Token> &out, std::initializer_list<uchar> bytes, int textLength)
{
    Token t;
    for (const uchar b : bytes)
        t.bytes[std::size_t(t.byteCount++)] = b;
    t.textLength = textLength;
    out.push_back(t);
}

void addCodePoint(std::vector<Token> &out, char32_t cp, int textLength)
{
    Token t;
    t.textLength = textLength;
    auto put = [&t](uint b) { t.bytes[std::size_t(t.byteCount++)] = uchar(b); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
    out.push_back(t);
}

// A code unit, wherever it came from (the text itself or a \u escape): a byte when
// below 256 (how Latin-1 reads a UTF-8 byte), and its own UTF-8 bytes when outside ASCII.
void addCodeUnit(std::vector<Token> &out, char16_t u, int textLength)
{
    if (u < 256)
        addBytes(out, {uchar(u)}, textLength);
    if (u >= 0x80 && !QChar::isSurrogate(u))
        addCodePoint(out, u, textLength);
}

Readings read(QStringView text)
{
    Readings r;
    const qsizetype n = text.size();
    r.first.reserve(std::size_t(n + 1));
    r.tokens.reserve(std::size_t(n + n / 4));
    for (qsizetype i = 0; i < n; ++i) {
        r.first.push_back(qsizetype(r.tokens.size()));
        const char16_t c = text[i].unicode();
        addCodeUnit(r.tokens, c, 1);
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            addCodePoint(r.tokens, QChar::surrogateToUcs4(c, text[i + 1].unicode()), 2);
        if (c == u'%' && i + 2 < n) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0)
                addBytes(r.tokens, {uchar(hi * 16 + lo)}, 3);
        }
        if (c == u'+')
            addBytes(r.tokens, {' '}, 1);
        if (c == u' ') {
            // A tab, CR or LF (or a CR LF pair) flattened into a blank by an echo.
            addBytes(r.tokens, {'\t'}, 1);
            addBytes(r.tokens, {'\r'}, 1);
            addBytes(r.tokens, {'\n'}, 1);
            addBytes(r.tokens, {'\r', '\n'}, 1);
        }
        if (c == u'\\' && i + 1 < n) {
            // JSON escapes, quoted as text.
            switch (text[i + 1].unicode()) {
            case u't': addBytes(r.tokens, {'\t'}, 2); break;
            case u'n': addBytes(r.tokens, {'\n'}, 2); break;
            case u'r': addBytes(r.tokens, {'\r'}, 2); break;
            case u'b': addBytes(r.tokens, {'\b'}, 2); break;
            case u'f': addBytes(r.tokens, {'\f'}, 2); break;
            case u'"': addBytes(r.tokens, {'"'}, 2); break;
            case u'\\': addBytes(r.tokens, {'\\'}, 2); break;
            case u'/': addBytes(r.tokens, {'/'}, 2); break;
            case u'u': {
                const int u = hex4(text, i + 2);
                if (u < 0)
                    break;
                if (QChar::isHighSurrogate(char16_t(u)) && i + 11 < n && text[i + 6] == u'\\' && text[i + 7] == u'u') {
                    const int low = hex4(text, i + 8);
                    if (low >= 0 && QChar::isLowSurrogate(char16_t(low)))
                        addCodePoint(r.tokens, QChar::surrogateToUcs4(char16_t(u), char16_t(low)), 12);
                }
                addCodeUnit(r.tokens, char16_t(u), 6);
                break;
            }
            default: break;
            }
        }
    }
    r.first.push_back(qsizetype(r.tokens.size()));
    return r;
}

// One way a secret can appear: its units (bytes) and which runs of them count.
struct Form {
    QByteArray units;
    // startsBefore[k]: characters of the secret starting before unit k;
    // endsBy[k]: characters ending at or before unit k. Empty for base64 (a unit is a character).
    std::vector<int> startsBefore;
    std::vector<int> endsBy;
    // The characters a run must cover to count; 0: only the whole form counts.
    int minRun = 0;
    // Where each byte value occurs: head[b] is the first unit equal to b, next[j] the one after j.
    std::array<int, 256> head{};
    std::vector<int> next;

    void index()
    {
        head.fill(-1);
        next.assign(std::size_t(units.size()), -1);
        for (int j = int(units.size()) - 1; j >= 0; --j) {
            const uchar b = uchar(units[j]);
            next[std::size_t(j)] = head[b];
            head[b] = j;
        }
    }

    bool counts(int from, int to) const
    {
        if (from == 0 && to == units.size())
            return true;
        if (minRun == 0)
            return false;
        const int covered = startsBefore.empty() ? to - from : endsBy[std::size_t(to)] - startsBefore[std::size_t(from)];
        return covered >= minRun;
    }
};

// The runs of a secret that give it away when they come through on their own.
constexpr int runCharacters = 6;
// A run of six characters is at least seven whole base64 digits at any offset.
constexpr int runBase64Digits = 7;
// Fewer base64 digits than this say too little to be told apart from other text.
constexpr int shortestBase64 = 6;

// The secret's UTF-8 bytes (or those bytes read as Latin-1 and written as UTF-8 again),
// with where each of its characters starts and ends.
Form utf8Form(const QString &secret, bool latin1Twice, bool runs)
{
    Form f;
    f.minRun = runs ? runCharacters : 0;
    std::vector<int> charStart;
    std::vector<int> charEnd;
    std::vector<Token> scratch;
    for (const uint cp : secret.toUcs4()) {
        charStart.push_back(int(f.units.size()));
        scratch.clear();
        addCodePoint(scratch, cp, 1);
        const Token &t = scratch.front();
        for (int k = 0; k < t.byteCount; ++k) {
            const uchar b = t.bytes[std::size_t(k)];
            if (latin1Twice && b >= 0x80) {
                f.units.append(char(0xC0 | (b >> 6)));
                f.units.append(char(0x80 | (b & 0x3F)));
            } else {
                f.units.append(char(b));
            }
        }
        charEnd.push_back(int(f.units.size()));
    }
    const int m = int(f.units.size());
    f.startsBefore.assign(std::size_t(m + 1), 0);
    f.endsBy.assign(std::size_t(m + 1), 0);
    for (int k = 0, s = 0, e = 0; k <= m; ++k) {
        while (s < int(charStart.size()) && charStart[std::size_t(s)] < k)
            ++s;
        while (e < int(charEnd.size()) && charEnd[std::size_t(e)] <= k)
            ++e;
        f.startsBefore[std::size_t(k)] = s;
        f.endsBy[std::size_t(k)] = e;
    }
    return f;
}

void addForm(std::vector<Form> &forms, Form f)
{
    if (f.units.isEmpty())
        return;
    for (const Form &other : forms)
        if (other.units == f.units)
            return;
    f.index();
    forms.push_back(std::move(f));
}

std::vector<Form> formsOf(const QString &secret)
{
    std::vector<Form> forms;
    if (secret.isEmpty())
        return forms;
    const QByteArray utf8 = secret.toUtf8();
    const bool runs = secret.toUcs4().size() >= runCharacters;
    addForm(forms, utf8Form(secret, false, runs));
    // Read as Latin-1, stored as UTF-8 and read as Latin-1 again (a reason phrase through Qt).
    addForm(forms, utf8Form(secret, true, runs));
    // Base64 of a larger text holding the secret at any byte offset: the digits
    // made only of the secret's bits.
    for (int offset = 0; offset < 3; ++offset) {
        const QByteArray padded = QByteArray(offset, '\0') + utf8;
        const QByteArray encoded = padded.toBase64(QByteArray::OmitTrailingEquals);
        const int skip = (8 * offset + 5) / 6;
        const int whole = int(8 * padded.size() / 6);
        if (whole - skip < shortestBase64)
            continue;
        Form f;
        f.units = encoded.mid(skip, whole - skip);
        f.minRun = runs ? runBase64Digits : 0;
        Form url = f;
        url.units.replace('+', '-').replace('/', '_');
        addForm(forms, std::move(f));
        addForm(forms, std::move(url));
    }
    return forms;
}

// Longest token: a surrogate pair as two \u escapes, twelve characters.
constexpr qsizetype window = 13;

struct Cell {
    qsizetype stamp = -1;
    int unitEnd = 0;
    qsizetype textEnd = 0;
};

// Shared by the forms of one text: a cell counts only when its stamp is this form's base plus
// its text position, so nothing needs clearing between forms.
struct Scratch {
    std::vector<Cell> rows;
    std::vector<int> touched;
    qsizetype base = 0;
};

// Adds +1/-1 at the ends of every text stretch that spells a counting run of the form.
void markForm(const Readings &r, qsizetype n, const Form &f, std::vector<int> &cover, Scratch &scratch)
{
    const int m = int(f.units.size());
    const qsizetype stride = m + 1;
    const qsizetype base = scratch.base;
    // rows[(i % window) * stride + j]: from text i and unit j, how far the units can be followed.
    Cell *rows = scratch.rows.data();
    std::vector<int> &touched = scratch.touched;
    for (qsizetype i = n - 1; i >= 0; --i) {
        Cell *row = &rows[(i % window) * stride];
        touched.clear();
        for (qsizetype t = r.first[std::size_t(i)]; t < r.first[std::size_t(i + 1)]; ++t) {
            const Token &token = r.tokens[std::size_t(t)];
            for (int j = f.head[token.bytes[0]]; j >= 0; j = f.next[std::size_t(j)]) {
                if (j + token.byteCount > m)
                    continue;
                bool same = true;
                for (int k = 1; k < token.byteCount && same; ++k)
                    same = uchar(f.units[j + k]) == token.bytes[std::size_t(k)];
                if (!same)
                    continue;
                int unitEnd = j + token.byteCount;
                qsizetype textEnd = i + token.textLength;
                if (unitEnd < m && textEnd < n) {
                    const Cell &onward = rows[(textEnd % window) * stride + unitEnd];
                    if (onward.stamp == base + textEnd) {
                        unitEnd = onward.unitEnd;
                        textEnd = onward.textEnd;
                    }
                }
                Cell &mine = row[j];
                if (mine.stamp != base + i) {
                    mine = Cell{base + i, unitEnd, textEnd};
                    touched.push_back(j);
                } else if (unitEnd > mine.unitEnd || (unitEnd == mine.unitEnd && textEnd > mine.textEnd)) {
                    mine.unitEnd = unitEnd;
                    mine.textEnd = textEnd;
                }
            }
        }
        for (const int j : touched) {
            const Cell &c = row[j];
            if (f.counts(j, c.unitEnd)) {
                ++cover[std::size_t(i)];
                --cover[std::size_t(c.textEnd)];
            }
        }
    }
    scratch.base += n + 1;
}

QString replaceForms(const QString &text, const std::vector<const Form *> &forms, QStringView mark)
{
    if (text.isEmpty() || forms.empty())
        return text;
    const qsizetype n = text.size();
    const Readings r = read(text);
    std::vector<int> cover(std::size_t(n + 1), 0);
    qsizetype widest = 0;
    for (const Form *f : forms)
        widest = std::max(widest, qsizetype(f->units.size()));
    Scratch scratch;
    scratch.rows.resize(std::size_t(window * (widest + 1)));
    for (const Form *f : forms)
        markForm(r, n, *f, cover, scratch);
    QString out;
    int depth = 0;
    qsizetype copied = 0;
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const bool was = depth > 0;
        depth += cover[std::size_t(i)];
        const bool now = depth > 0;
        if (now && !was) {
            out += QStringView(text).sliced(copied, i - copied);
            out += mark;
            changed = true;
        } else if (!now && was) {
            copied = i;
        }
    }
    if (!changed)
        return text;
    if (depth == 0)
        out += QStringView(text).sliced(copied);
    return out;
}

using FormSet = std::shared_ptr<const std::vector<Form>>;

struct Registry {
    QMutex lock;
    // Newest first, each value with its forms built once.
    std::vector<std::pair<QString, FormSet>> values;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Enough for every secret of the settings and a few replaced during the run.
constexpr std::size_t heldLimit = 32;
constexpr qsizetype shortestHeld = 3;

std::vector<const Form *> pointersTo(const std::vector<FormSet> &sets)
{
    std::vector<const Form *> out;
    for (const FormSet &set : sets)
        for (const Form &f : *set)
            out.push_back(&f);
    return out;
}

} // namespace secret_redaction_detail

namespace secret_redaction {

using namespace secret_redaction_detail;

QString redactSecrets(const QString &text, const QStringList &secrets)
{
    if (text.isEmpty())
        return text;
    std::vector<FormSet> sets;
    for (const QString &secret : secrets)
        sets.push_back(std::make_shared<const std::vector<Form>>(formsOf(secret)));
    return replaceForms(text, pointersTo(sets), secretMark);
}

QString redactRequest(const QString &text, const QUrl &address, const QStringList &secrets)
{
    QString out = text;
    if (!address.isEmpty()) {
        // The address's bytes fully decoded match its encoded, partly decoded and raw forms alike;
        // Qt's display form leaves out the password.
        std::vector<Form> forms;
        for (const QUrl &form : {address, address.adjusted(QUrl::RemovePassword)}) {
            Form f;
            f.units = QByteArray::fromPercentEncoding(form.toEncoded());
            addForm(forms, std::move(f));
        }
        std::vector<const Form *> pointers;
        for (const Form &f : forms)
            pointers.push_back(&f);
        out = replaceForms(out, pointers, addressMark);
    }
    return redactHeld(out, secrets);
}

void remember(const QString &secret)
{
    Registry &r = registry();
    for (const QString &value : {secret, secret.trimmed()}) {
        if (value.size() < shortestHeld)
            continue;
        QMutexLocker locker(&r.lock);
        // A value read again (a key before every request) keeps the forms it has.
        const auto known = std::find_if(r.values.begin(), r.values.end(), [&](const auto &held) { return held.first == value; });
        if (known != r.values.end()) {
            std::rotate(r.values.begin(), known, known + 1);
            continue;
        }
        locker.unlock();
        auto forms = std::make_shared<const std::vector<Form>>(formsOf(value));
        locker.relock();
        std::erase_if(r.values, [&](const auto &held) { return held.first == value; });
        r.values.insert(r.values.begin(), {value, std::move(forms)});
        if (r.values.size() > heldLimit)
            r.values.resize(heldLimit);
    }
}

QStringList held()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    QStringList out;
    for (const auto &value : r.values)
        out << value.first;
    return out;
}

void forgetAll()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    r.values.clear();
}

QString redactHeld(const QString &text, const QStringList &alsoThese)
{
    if (text.isEmpty())
        return text;
    std::vector<FormSet> sets;
    QStringList known;
    {
        Registry &r = registry();
        QMutexLocker locker(&r.lock);
        for (const auto &value : r.values) {
            known << value.first;
            sets.push_back(value.second);
        }
    }
    for (const QString &s : alsoThese)
        if (s.size() >= shortestHeld && !known.contains(s))
            sets.push_back(std::make_shared<const std::vector<Form>>(formsOf(s)));
    return replaceForms(text, pointersTo(sets), secretMark);
}

} // namespace secret_redaction
