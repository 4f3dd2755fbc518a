// A table file's header: finding the file, reading its header and field
// descriptors when it is opened, and writing a new one when a table is created.
#include "dbf_file.h"

#include "backup.h"
#include "dbf_lock.h"
#include "errors.h"
#include "services.h"
#include "tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sklad::dbf {

namespace {

quint16 readLe16(const unsigned char* p)
{
    return quint16(p[0] | (p[1] << 8));
}

bool isKnownVersion(unsigned char v)
{
    switch (v) {
    case 0x03:  // dBASE III / IV without memo
    case 0x83:  // dBASE III with memo
    case 0x8B:  // dBASE IV with memo
    case 0x30:  // FoxPro
    case 0x31:  // FoxPro with autoincrement
    case 0xF5:  // FoxPro with memo
    case 0x43:
    case 0x63:
    case 0xCB:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

// What the opening reads of the file under the shared lock.
struct Header {
    QByteArray bytes;  // the whole header: the fixed part, the descriptors, the terminator
    qint64 fileSize = 0;
    unsigned char version = 0;
    quint32 count = 0;  // the record count the header gives
    int headerLength = 0;
    int recordLength = 0;
};

int openDescriptor(const QString& path, bool writable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        throw EngineError(fileMessage(path, QStringLiteral("не удаётся открыть таблицу (%1)").arg(systemError())));
    return fd;
}

// The fixed 32 bytes, checked, then the whole header they announce.
Header readHeader(int fd, const QString& path)
{
    Lock lock(fd, Lock::Shared, path);
    Header h;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw EngineError(fileMessage(path, QStringLiteral("не удаётся прочитать таблицу (%1)").arg(systemError())));
    h.fileSize = st.st_size;
    if (h.fileSize < kHeaderFixed)
        throw EngineError(damaged(path, QStringLiteral("файл короче заголовка")));

    unsigned char fixed[kHeaderFixed];
    if (readAt(fd, reinterpret_cast<char*>(fixed), kHeaderFixed, 0) != kHeaderFixed)
        throw EngineError(damaged(path, QStringLiteral("не удаётся прочитать заголовок")));
    h.version = fixed[0];
    if (!isKnownVersion(h.version))
        throw EngineError(damaged(path, QStringLiteral("неизвестная версия файла 0x%1")
                                            .arg(QString::number(h.version, 16).toUpper().rightJustified(2, u'0'))));
    h.count = readLe32(fixed + 4);
    h.headerLength = readLe16(fixed + 8);
    h.recordLength = readLe16(fixed + 10);
    if (h.headerLength < kHeaderFixed + 1)
        throw EngineError(damaged(path, QStringLiteral("неверная длина заголовка %1").arg(h.headerLength)));
    if (h.fileSize < h.headerLength)
        throw EngineError(damaged(path, QStringLiteral("файл короче заголовка")));

    h.bytes = QByteArray(h.headerLength, Qt::Uninitialized);
    if (readAt(fd, h.bytes.data(), h.headerLength, 0) != h.headerLength)
        throw EngineError(damaged(path, QStringLiteral("не удаётся прочитать заголовок")));
    return h;
}

// A field descriptor as read, before the record is laid out.
struct Descriptor {
    FieldDesc field;
    int highByte = 0;  // a text field's decimals byte, which may be the high byte of its length
};

// The field descriptors up to the 0x0D terminator (or to the end of the header).
std::vector<Descriptor> readDescriptors(const Header& header, const QString& path)
{
    const auto* h = reinterpret_cast<const unsigned char*>(header.bytes.constData());
    std::vector<Descriptor> out;
    int pos = kHeaderFixed;
    while (pos < header.headerLength && h[pos] != 0x0D) {
        if (pos + kDescriptorSize > header.headerLength)
            throw EngineError(damaged(path, QStringLiteral("описание поля обрезано")));
        const unsigned char* desc = h + pos;
        int nameLen = 0;
        while (nameLen < 11 && desc[nameLen] != 0)
            ++nameLen;
        Descriptor d;
        FieldDesc& f = d.field;
        f.name = QString::fromLatin1(reinterpret_cast<const char*>(desc), nameLen).trimmed();
        f.type = char(desc[11]);
        if (f.type >= 'a' && f.type <= 'z')
            f.type = char(f.type - 'a' + 'A');
        f.length = desc[16];
        f.decimals = desc[17];
        if (f.type == 'C') {
            d.highByte = desc[17];
            f.decimals = 0;
        }
        out.push_back(d);
        pos += kDescriptorSize;
    }
    if (out.empty())
        throw EngineError(damaged(path, QStringLiteral("нет описаний полей")));
    return out;
}

// The fields one after another after the deletion flag. Some writers keep
// text fields longer than 255 with the high byte of the length in the
// decimals byte; that reading is taken only when it makes the fields fill the
// record exactly.
std::vector<FieldDesc> layOutFields(const std::vector<Descriptor>& descriptors, int recordLength, const QString& path)
{
    std::vector<FieldDesc> fields;
    auto layout = [&](bool longText) {
        fields.clear();
        int offset = 1;
        for (const Descriptor& d : descriptors) {
            FieldDesc f = d.field;
            f.length += longText ? d.highByte * 256 : 0;
            f.offset = offset;
            offset += f.length;
            fields.push_back(f);
        }
        return offset;
    };
    const int used = layout(false);
    if (used < recordLength && layout(true) != recordLength)
        layout(false);
    if (recordLength <= 1 || used > recordLength)
        throw EngineError(
            damaged(path, QStringLiteral("длина записи %1 не сходится с описаниями полей").arg(recordLength)));
    for (const FieldDesc& f : fields) {
        if (f.length <= 0)
            throw EngineError(damaged(path, QStringLiteral("поле %1 нулевой длины").arg(f.name)));
    }
    return fields;
}

// How often each byte occurs in the text fields of the first records (up to
// 64 KiB of them), deleted ones included: the evidence for an unmarked table.
CodePage::ByteCounts textByteCounts(int fd, const QString& path, int headerLength, int recordLength, quint32 records,
                                    const std::vector<FieldDesc>& fields)
{
    CodePage::ByteCounts counts{};
    const qint64 wanted = std::min<qint64>(records, std::max<qint64>(1, (64 << 10) / recordLength));
    if (wanted == 0)
        return counts;
    QByteArray bytes(wanted * recordLength, Qt::Uninitialized);
    Lock lock(fd, Lock::Shared, path);
    const qint64 got = readAt(fd, bytes.data(), bytes.size(), headerLength);
    lock.release();
    for (qint64 r = 0; r + recordLength <= got; r += recordLength) {
        for (const FieldDesc& f : fields) {
            if (f.type != 'C')
                continue;
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + r + f.offset);
            for (int i = 0; i < f.length; ++i)
                ++counts[p[i]];
        }
    }
    return counts;
}

// The code page of the table's texts:
//   - a .cpg file beside the table names it (as GDAL and the GIS programs
//     write it), except for the program's own tables, which are always read
//     and written in the code page their header names, so that a .cpg file
//     left beside them can never make new cards differ from the old ones;
//   - then the language-driver byte (CodePage::byLanguageDriver); a byte
//     naming a code page we do not know is refused, since reading the texts
//     in a wrong one would garble every name without a word;
//   - an unmarked table (byte 0): Windows-1251, unless its texts are plainly
//     DOS 866 (CodePage::forUnmarked), as a spreadsheet saving dBASE in DOS
//     866 leaves them.
std::shared_ptr<const CodePage> chooseCodePage(const QString& path, unsigned char languageDriver,
                                               const std::function<CodePage::ByteCounts()>& textBytes)
{
    const QFileInfo info(path);
    const QString cpgName = info.completeBaseName() + QStringLiteral(".cpg");
    if (!backup::isOwnTable(path)) {
        const QString cpg = File::resolve(info.absolutePath() + u'/' + cpgName);
        if (!cpg.isEmpty()) {
            QFile cpgFile(cpg);
            if (cpgFile.open(QIODevice::ReadOnly)) {
                if (auto page = CodePage::byCpgText(cpgFile.read(256)))
                    return page;
            }
        }
    }
    if (languageDriver == 0)
        return CodePage::forUnmarked(textBytes());
    if (auto page = CodePage::byLanguageDriver(languageDriver))
        return page;
    throw EngineError(
        fileMessage(path, QStringLiteral("неизвестная кодовая страница (отметка 0x%1 в заголовке таблицы), "
                                         "таблица не прочитана. Сохраните таблицу в кодировке Windows-1251 или DOS 866 "
                                         "либо положите рядом с ней файл %2 с названием её кодовой страницы")
                              .arg(QString::number(languageDriver, 16).toUpper().rightJustified(2, u'0'), cpgName)));
}

}  // namespace

File::~File() = default;

QString File::resolve(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && info.isFile())
        return info.absoluteFilePath();
    const QDir dir = info.absoluteDir();
    if (!dir.exists())
        return QString();
    const QString name = info.fileName();
    QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return QString();
}

std::unique_ptr<File> File::open(const QString& path, bool writable)
{
    const QString found = resolve(path);
    if (found.isEmpty())
        throw EngineError(tables::notFoundMessage(path));

    std::unique_ptr<File> file(new File);
    file->m_impl = std::make_unique<Impl>();
    file->m_path = found;
    Impl& d = *file->m_impl;
    d.writable = writable;
    d.fd = openDescriptor(found, writable);
    const Header header = readHeader(d.fd, found);
    d.version = header.version;
    d.headerLength = header.headerLength;
    file->m_recordLength = header.recordLength;
    file->m_fields = layOutFields(readDescriptors(header, found), header.recordLength, found);
    file->m_recordCount = wholeRecords(header.count, header.fileSize, header.headerLength, header.recordLength);
    // A table whose header and file disagree is read as its header says, but
    // refused for writing at once (each write checks again under its lock).
    if (writable)
        checkCountAgrees(d.fd, found, header.count, header.fileSize, header.headerLength, header.recordLength);
    d.codePage = chooseCodePage(found, static_cast<unsigned char>(header.bytes[29]), [&] {
        return textByteCounts(d.fd, found, d.headerLength, file->m_recordLength, file->m_recordCount, file->m_fields);
    });
    return file;
}

void File::create(const QString& path, const std::vector<FieldDesc>& fields)
{
    if (fields.empty())
        throw EngineError(fileMessage(path, QStringLiteral("у таблицы нет полей")));
    if (fields.size() > 255)
        throw EngineError(fileMessage(path, QStringLiteral("слишком много полей")));
    if (!resolve(path).isEmpty())
        throw EngineError(fileMessage(path, QStringLiteral("таблица уже существует")));

    const int headerLength = kHeaderFixed + kDescriptorSize * int(fields.size()) + 1;
    QByteArray bytes(headerLength, '\0');
    int offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDesc& f = fields[i];
        const QByteArray name = f.name.toUpper().toLatin1();
        bool nameOk = !name.isEmpty() && name.size() <= 10;
        for (char c : name)
            nameOk = nameOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!nameOk)
            throw EngineError(fileMessage(path, QStringLiteral("недопустимое имя поля %1").arg(f.name)));
        int length = f.length;
        int decimals = 0;
        switch (f.type) {
        case 'C':
            if (length < 1 || length > 254)
                throw EngineError(fileMessage(path, QStringLiteral("недопустимая ширина поля %1").arg(f.name)));
            break;
        case 'N':
        case 'F':
            decimals = f.decimals;
            if (length < 1 || length > 20 || decimals < 0 || decimals > 15 || (decimals > 0 && decimals > length - 2))
                throw EngineError(fileMessage(path, QStringLiteral("недопустимая ширина поля %1").arg(f.name)));
            break;
        case 'D':
            length = 8;
            break;
        default:
            throw EngineError(fileMessage(path, QStringLiteral("недопустимый тип поля %1").arg(f.name)));
        }
        char* desc = bytes.data() + kHeaderFixed + kDescriptorSize * int(i);
        std::memcpy(desc, name.constData(), size_t(name.size()));
        desc[11] = f.type;
        writeLe32(desc + 12, quint32(offset));
        desc[16] = char(length);
        desc[17] = char(decimals);
        offset += length;
    }
    if (offset > 65535)
        throw EngineError(fileMessage(path, QStringLiteral("слишком длинная запись")));
    const QDate today = services().today();
    bytes[0] = 0x03;
    bytes[1] = char(today.year() - 1900);
    bytes[2] = char(today.month());
    bytes[3] = char(today.day());
    writeLe16(bytes.data() + 8, quint16(headerLength));
    writeLe16(bytes.data() + 10, quint16(offset));
    bytes[29] = char(0xC9);
    bytes[headerLength - 1] = 0x0D;
    bytes.append(char(0x1A));

    // The header is written under a temporary name and the table then linked
    // to its own name, so a program killed meanwhile never leaves an empty
    // file under the table's name (the next save would take it for the table
    // and fail on it for good). Where the file system has no links, the file
    // is written under its name directly.
    const QFileInfo target(path);
    const QString temp = target.absolutePath() + QStringLiteral("/.%1.%2.new").arg(target.fileName()).arg(::getpid());
    auto writeNew = [&](const QString& name) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            throw EngineError(fileMessage(path, QStringLiteral("не удаётся создать таблицу (%1)").arg(systemError())));
        const bool ok = writeAt(fd, bytes.constData(), bytes.size(), 0);
        const QString error = ok ? QString() : systemError();
        if (!ok) {
            ::close(fd);
            QFile::remove(name);
            throw EngineError(fileMessage(path, QStringLiteral("не удаётся создать таблицу (%1)").arg(error)));
        }
        // A table nothing could ever be written to safely (the file system
        // refuses locks) is not left behind.
        try {
            const Lock probe(fd, Lock::Exclusive, path);
        } catch (const EngineError&) {
            ::close(fd);
            QFile::remove(name);
            throw;
        }
        ::close(fd);
    };
    QFile::remove(temp);
    bool linked = false;
    try {
        writeNew(temp);
        if (::link(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0) {
            linked = true;
        } else if (errno == EEXIST) {
            QFile::remove(temp);
            throw EngineError(fileMessage(path, QStringLiteral("таблица уже существует")));
        }
    } catch (const EngineError&) {
        QFile::remove(temp);
        if (QFileInfo::exists(path))
            throw;
        // No temporary file could be written beside the table: the direct write
        // below reports the reason.
    }
    QFile::remove(temp);
    if (!linked)
        writeNew(path);
}

int File::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString File::fieldNotFoundMessage(const QString& name) const
{
    return QStringLiteral("Поле не найдено: %1 (таблица %2)").arg(name.toUpper(), QFileInfo(m_path).fileName());
}

QByteArray File::blankRecord() const
{
    return QByteArray(m_recordLength, ' ');
}

}  // namespace sklad::dbf
