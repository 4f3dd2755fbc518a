/*
 * Words failures for the user: values that do not convert, files that cannot be used, and system
 * error numbers. An Error keeps its message both as a QString and as UTF-8 bytes. For a failed Qt
 * file, fileErrorText() works back from Qt's wording to the errno value and hands it to
 * systemErrorText(); when no wording matches, it falls back on Qt's own, coarser error kind.
 */
#include "errors.h"

#include <QDir>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <utility>

namespace sklad {

// The bytes are made from m_message because message has already been moved from. Members are
// initialized in the order of their declaration, so m_message has to be declared before m_utf8.
Error::Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

ConversionError ConversionError::integer(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

ConversionError ConversionError::real(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

ConversionError ConversionError::date(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
}

QString fileMessage(const QString& path, const QString& what)
{
    // The parts are joined with + and not put in by arg(), so a percent sign in the path or the
    // reason is left alone.
    return QStringLiteral("Файл ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + what;
}

QString systemErrorText(int error)
{
    // The first matching row wins, so two names that share one value on some platform do no harm
    // here, while as case labels of a switch they would not compile.
    static const std::pair<int, const char16_t*> reasons[] = {
        {ENOSPC, u"на диске нет места"},
        {EDQUOT, u"исчерпана квота на диске"},
        {EACCES, u"нет доступа"},
        {EPERM, u"нет доступа"},
        {EROFS, u"диск доступен только для чтения"},
        {ENOENT, u"файл не найден"},
        {EISDIR, u"это папка, а не файл"},
        {EIO, u"ошибка ввода-вывода"},
        {ENOTDIR, u"часть пути — не папка"},
        {ENAMETOOLONG, u"слишком длинное имя файла"},
        {EEXIST, u"файл уже есть"},
        {EMFILE, u"открыто слишком много файлов"},
        {ENFILE, u"открыто слишком много файлов"},
        {EFBIG, u"файл слишком велик"},
        {ENOLCK, u"диск не поддерживает блокировки"},
        {EAGAIN, u"файл занят другой программой"},
        {EBUSY, u"файл или устройство заняты"},
        {ETXTBSY, u"файл занят другой программой"},
        {ENOMEM, u"не хватает памяти"},
        {EINVAL, u"недопустимое имя или параметр"},
        {EBADF, u"файл не открыт"},
        {ENXIO, u"устройство недоступно"},
        {ENODEV, u"устройство недоступно"},
        {ESTALE, u"файл на сетевом диске больше не доступен"},
        {ENOTCONN, u"нет связи с сетевым диском"},
        {ECONNRESET, u"связь с сетевым диском прервана"},
        {ETIMEDOUT, u"сетевой диск не отвечает"},
        {EHOSTUNREACH, u"сетевой диск недоступен"},
        {ENETUNREACH, u"сеть недоступна"},
        {EXDEV, u"файл нельзя перенести на другой диск"},
        {ELOOP, u"слишком много символических ссылок в пути"},
        {ENOTEMPTY, u"папка не пуста"},
        {EINTR, u"операция прервана"},
        {ECANCELED, u"операция отменена"},
        {EOVERFLOW, u"значение слишком велико"},
        {ENOSYS, u"операция не поддерживается"},
        {EOPNOTSUPP, u"операция не поддерживается"},
        {EDEADLK, u"взаимная блокировка файлов"},
    };
    for (const auto& [code, text] : reasons)
        if (code == error)
            return QString::fromUtf16(text);
    // A code without a row still reaches the user as its number.
    return QStringLiteral("системная ошибка № %1").arg(error);
}

QString fileErrorText(const QFileDevice& file)
{
    // Qt words a system failure with the system's own text of errno, in the
    // C locale or the user's: the errno value is found back from it.
    const QString text = file.errorString();
    // Made once and kept for the life of the process. If newlocale fails, c is null and the loop
    // compares with the current locale's wording alone.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    for (int e = 1; e < 134; ++e) {
        // strerror may reuse its buffer on the next call, so its text is copied into a QString at
        // once.
        const QString system = QString::fromLocal8Bit(std::strerror(e));
        const QString english = c ? QString::fromLocal8Bit(strerror_l(e, c)) : system;
        // The wording may stand alone or after a prefix and a colon: a text ending in ": No space
        // left on device" leads to ENOSPC. The lowest matching number wins.
        if (text == system || text == english || text.endsWith(QStringLiteral(": ") + english)
            || text.endsWith(QStringLiteral(": ") + system))
            return systemErrorText(e);
    }
    // Reached when the text matches no errno wording. The kinds that would tell the user little
    // are listed without a default, so a compiler can warn when Qt adds a new one; they share the
    // general text at the end.
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("ошибка чтения");
    case QFileDevice::WriteError:
        return QStringLiteral("ошибка записи");
    case QFileDevice::ResourceError:
        return QStringLiteral("не хватает места или памяти");
    case QFileDevice::OpenError:
        return QStringLiteral("файл не открывается для записи");
    case QFileDevice::AbortError:
        return QStringLiteral("запись прервана");
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
        return QStringLiteral("файл не удалось поставить на место прежнего");
    case QFileDevice::PermissionsError:
        return QStringLiteral("нет доступа");
    case QFileDevice::RemoveError:
        return QStringLiteral("файл не удалось удалить");
    case QFileDevice::PositionError:
    case QFileDevice::ResizeError:
    case QFileDevice::TimeOutError:
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::NoError:
        break;
    }
    return QStringLiteral("ошибка файловой системы");
}

}  // namespace sklad
