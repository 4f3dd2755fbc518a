#include "table.h"

#include "dataset_state.h"
#include "dbf_text.h"

#include <optional>

namespace sklad {

Table::Table(QObject* parent) : Dataset(parent) {}

Table::~Table() = default;

void Table::open()
{
    close();
    m_state->start(m_path, {}, QString(), {}, {});
    emit changed();
}

bool Table::locate(const QString& field, const QString& text, bool prefix)
{
    State& s = *m_state;
    s.requireOpen();
    s.dropEdit();
    s.refreshIfChanged();
    const int fi = s.file->fieldIndex(field);
    if (fi < 0)
        throw EngineError(s.file->fieldNotFoundMessage(field));
    const dbf::FieldDesc& fd = s.file->fields()[size_t(fi)];

    // The padding of the stored text and of the given one does not count for
    // equality; a prefix is taken as given.
    const QString wanted = prefix ? text : dbf::unpadded(text).toString();
    const std::optional<QByteArray> encodedText = s.file->encode(wanted);
    const bool bytes = fd.type == 'C' && s.file->isSingleByte();
    if (bytes && !encodedText)
        return false;  // a character the code page lacks: no stored text holds it
    const QByteArray encoded = encodedText.value_or(QByteArray());

    for (size_t k = 0; s.ensure(k + 1); ++k) {
        const char* rec = s.file->record(s.matches[k]);
        bool hit;
        if (bytes) {
            const QByteArrayView stored = dbf::unpadded(s.file->raw(rec, fi));
            hit = prefix ? stored.startsWith(encoded) : stored == encoded;
        } else {
            QString stored;
            try {
                stored = forms::text(s.file->value(rec, fi));
            } catch (const ConversionError&) {
                continue;
            }
            hit = prefix ? stored.startsWith(wanted) : stored == wanted;
        }
        if (hit) {
            s.current = qint64(k);
            s.eof = false;
            emit changed();
            return true;
        }
    }
    return false;
}

}  // namespace sklad
