#pragma once

#include "dataset.h"

#include <QString>

namespace sklad {

// A table opened by its full path.
class Table : public Dataset {
    Q_OBJECT
public:
    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setTableName(const QString& fullPath) { m_path = fullPath; }
    const QString& tableName() const { return m_path; }
    void open();
    // Makes current the first record, in file order, whose text field equals
    // `text` (or begins with it when `prefix`), letter case counting.
    bool locate(const QString& field, const QString& text, bool prefix = false);

private:
    QString m_path;
};

}  // namespace sklad
