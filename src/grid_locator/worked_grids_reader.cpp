#include "grid_locator/worked_grids_reader.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QSet>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace worked_grids_reader_detail {

using worked_grids_reader::WorkedGrids;
using json = nlohmann::json;

// Walks the array element by element, so a cut-off or broken log still gives
// every QSO that was complete before the break.
class Reader final : public nlohmann::json_sax<json> {
public:
    explicit Reader(WorkedGrids &out) : m_out(out) {}

    bool null() override { return scalar(std::nullopt); }
    bool boolean(bool v) override { return scalar(v ? QStringLiteral("true") : QStringLiteral("false")); }
    bool number_integer(number_integer_t v) override { return scalar(QString::number(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(QString::number(v)); }
    bool number_float(number_float_t v, const string_t &raw) override
    {
        Q_UNUSED(v);
        return scalar(QString::fromStdString(raw));
    }
    bool string(string_t &v) override { return scalar(QString::fromUtf8(v.data(), qsizetype(v.size()))); }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override
    {
        if (m_depth == 1) {
            m_element = {};
            m_depth = 2;
            return true;
        }
        return nested();
    }
    bool end_object() override
    {
        if (m_depth == 2) {
            commit();
            m_depth = 1;
            return true;
        }
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        return nested();
    }
    bool end_array() override
    {
        if (m_depth == 1) {
            m_depth = 0;
            return true;
        }
        --m_depth;
        return true;
    }
    bool key(string_t &k) override
    {
        if (m_depth == 2)
            m_key = k == "gridsquare" ? Key::gridsquare : k == "grid" ? Key::grid : k == "callsign" ? Key::callsign : Key::other;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    enum class Key { other, gridsquare, grid, callsign };
    // A key present with null reads as absent.
    struct Element {
        std::optional<QString> gridsquare;
        std::optional<QString> grid;
        std::optional<QString> callsign;
    };

    bool scalar(std::optional<QString> text)
    {
        if (m_depth != 2)
            return m_depth > 2; // a bare value as the whole log or as an element ends the reading
        switch (m_key) {
        case Key::gridsquare: m_element.gridsquare = std::move(text); break;
        case Key::grid: m_element.grid = std::move(text); break;
        case Key::callsign: m_element.callsign = std::move(text); break;
        case Key::other: break;
        }
        return true;
    }

    // An object or list inside an element is skipped, unless it stands where a grid or call sign belongs.
    bool nested()
    {
        if (m_depth < 2)
            return false;
        if (m_depth == 2 && m_key != Key::other)
            return false;
        ++m_depth;
        return true;
    }

    void commit()
    {
        const QString grid = m_element.gridsquare.value_or(m_element.grid.value_or(QString())).toUpper();
        if (grid.size() < 4)
            return;
        const QString square = grid.left(4);
        if (!m_seen.contains(square)) {
            m_seen.insert(square);
            m_out.squares.append(square);
        }
        const QString callsign = m_element.callsign.value_or(QString()).trimmed();
        if (!callsign.isEmpty()) {
            if (!m_seenCalls[square].contains(callsign)) {
                m_seenCalls[square].insert(callsign);
                m_out.callsignsBySquare[square].append(callsign);
            }
        }
        if (!m_seenGrids[square].contains(grid)) {
            m_seenGrids[square].insert(grid);
            m_out.gridsBySquare[square].append(grid);
        }
        ++m_out.qsoCountBySquare[square];
    }

    WorkedGrids &m_out;
    // Sets beside the ordered lists keep a long log linear.
    QSet<QString> m_seen;
    QHash<QString, QSet<QString>> m_seenCalls;
    QHash<QString, QSet<QString>> m_seenGrids;
    int m_depth = 0;
    Key m_key = Key::other;
    Element m_element;
};

} // namespace worked_grids_reader_detail

namespace worked_grids_reader {

WorkedGrids read(const QByteArray &bytes)
{
    WorkedGrids out;
    worked_grids_reader_detail::Reader reader(out);
    try {
        nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader, nlohmann::json::input_format_t::json, false);
    } catch (...) {
        // What was read before the fault stays.
    }
    return out;
}

WorkedGrids readFile(const QString &path)
{
    // Without waiting: a pipe in the log's place cannot stall the reading thread.
    const std::optional<QByteArray> bytes = atomic_file::readRegular(path, nullptr, maxLogBytes);
    return bytes ? read(*bytes) : WorkedGrids{};
}

} // namespace worked_grids_reader
