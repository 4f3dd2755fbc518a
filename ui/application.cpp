/*
 * Owns the program's windows and drives their life from factories to event loop. Factories are
 * registered first, createWindows() turns them into windows, and run() shows the first one and
 * enters Qt's loop. The factories stay registered, so recreateWindows() can repeat the creation.
 * Process-wide set-up is guarded by static flags and happens once.
 */
#include "ui/application.h"

#include "ui/form.h"
#include "ui/guard.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Q_INIT_RESOURCE declares an external function, so it must be used outside any namespace; this
// wrapper lets setup() call it.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace sklad::ui {

QFont font(const QString& family, int pixelSize, bool bold, bool italic)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont defaultFont()
{
    return font(QStringLiteral("MS Sans Serif"), 11);
}

namespace {
Application* g_instance = nullptr;
}  // namespace

Application::Application() : m_previous(g_instance)
{
    setup();
    g_instance = this;
}

// The windows go while instance() still returns this object. Nested Application objects must be
// destroyed in reverse order of construction, as m_previous is a plain pointer.
Application::~Application()
{
    destroyWindows();
    if (g_instance == this)
        g_instance = m_previous;
}

Application* Application::instance()
{
    return g_instance;
}

void Application::destroyWindows()
{
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        delete *it;
    m_windows.clear();
}

void Application::setup()
{
    // The first call should come after the QApplication exists: without one the icon and the quit
    // setting are skipped, and later calls return early.
    static bool done = false;
    if (done)
        return;
    done = true;
    initIconResources();
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QCoreApplication::setApplicationName(applicationTitle());
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setWindowIcon(icon(QStringLiteral("app")));
        // Windows are hidden and shown again; only the main window ends the program.
        app->setQuitOnLastWindowClosed(false);
    }
}

void Application::addWindow(std::function<Form*()> factory)
{
    m_factories.push_back(std::move(factory));
}

void Application::createWindows()
{
    for (const auto& factory : m_factories) {
        Form* window = nullptr;
        guard([&] { window = factory(); });
        if (!window)
            continue;
        // Stored before FormCreate() runs, so a window whose creation step fails is still owned
        // and destroyed with the others.
        m_windows.push_back(window);
        if (m_windows.size() == 1)
            window->setEndsProgram(true);
        guard([window] { window->FormCreate(); });
        if (m_finish)
            guard([&] { m_finish(*window); });
    }
}

void Application::recreateWindows()
{
    // Visibility and geometry are copied now because `old` dangles once destroyWindows() has run.
    const Form* old = mainWindow();
    const bool shown = old && old->isVisible();
    const QRect place = old ? old->geometry() : QRect();
    // Hidden first, last created first, so each window goes as when it is
    // closed; hiding the main window does not end the program.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        (*it)->hide();
    destroyWindows();
    createWindows();
    if (Form* main = mainWindow(); main && shown) {
        main->setGeometry(place);
        main->showNonModal();
    }
}

int Application::run()
{
    if (Form* main = mainWindow()) {
        main->centreOnScreen();
        main->showNonModal();
    }
    return QCoreApplication::exec();
}

void Application::installQtTranslations()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before loading, so a failed load is not tried again. The file sought is one such as
    // qtbase_ru.qm.
    installed = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void Application::terminate()
{
    QCoreApplication::exit(0);
}

}  // namespace sklad::ui
