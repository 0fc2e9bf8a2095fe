/*
 * Runs a per-window manager of the control tree on top of Qt, with process-wide state (the
 * resource path, the Qt application, its translator and a runtime directory) kept in file-level
 * globals. A window calls Init, then AttachDialog, which puts the root's widget under the paint
 * widget and lays it out. Later changes go through NeedUpdate, which queues a single layout pass
 * on m_context. Timers and posted notifications come back to controls as Qt events; posted ones
 * first look the control up in the tree, and timers depend on ReleaseControl removing them.
 * SetInstance must run before the first window and Term after the last.
 */
#include "platform/ui/PaintManagerUI.h"

#include "platform/log/Log.h"
#include "platform/ui/ControlAccessible.h"
#include "platform/ui/RuntimeDirectory.h"
#include "platform/util/AsciiCase.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <climits>
#include <memory>
#include <unistd.h>

namespace {

// Always empty or ending in '/', as SetResourcePath leaves it, so ResolveResource can append a
// relative path directly.
CDuiString g_resourcePath;
// Held here so Term can destroy the application at a known point, after the translator has been
// removed.
std::unique_ptr<QApplication> g_application;
std::unique_ptr<QTranslator> g_qtTranslator;
RuntimeDirectory g_runtimeDirectory;

}  // namespace

// A function-local static is created on first use, so every caller shares the same state whatever
// the order of static initialisation.
MessageLoopState& messageLoop()
{
    static MessageLoopState state;
    return state;
}

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI()
{
    delete m_pRoot;  // controls first: their timers and widgets refer to this manager
    m_pRoot = nullptr;
    // Timers still in the map are deleted at once rather than with deleteLater, since the map goes
    // away with the manager.
    for (auto& [key, timer] : m_timers)
        delete timer;
}

void CPaintManagerUI::SetInstance(HINSTANCE)
{
    // Runs only once per process; it does nothing if an application already exists.
    if (QCoreApplication::instance() == nullptr) {
        g_runtimeDirectory.ensure();
        // These are static because QApplication needs argc and argv to stay valid for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "postgauge";
        static char* argv[] = {name, nullptr};
        g_application = std::make_unique<QApplication>(argc, argv);
        // The window's class (WM_CLASS "postgauge") is what the desktop entry's StartupWMClass names.
        QCoreApplication::setApplicationName(QString::fromLatin1(name));
        QGuiApplication::setDesktopFileName(QStringLiteral("org.postgauge.Postgauge"));
        QApplication::setQuitOnLastWindowClosed(false);  // the loop ends with PostQuitMessage
        installAccessibility();  // after the application's own factories: the last is asked first
    }
}

CDuiString CPaintManagerUI::GetInstancePath()
{
    // Gives an empty string, not "/", when there is no application yet or no directory, so a
    // caller that prepends it gets a relative path.
    const QString directory = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    return CDuiString(directory.isEmpty() ? std::string() : directory.toStdString() + "/");
}

CDuiString CPaintManagerUI::GetCurrentPath()
{
    char path[PATH_MAX];
    // When getcwd fails, for example on a path longer than PATH_MAX, the result is an empty
    // string.
    return CDuiString(::getcwd(path, sizeof path) != nullptr ? path : "");
}

void CPaintManagerUI::SetResourcePath(LPCTSTR path)
{
    std::string text = path != nullptr ? path : "";
    // Backslashes become '/' and a non-empty path gains a trailing '/', so "skin\main" becomes
    // "skin/main/". A null or empty path stays empty, and ResolveResource then yields relative
    // paths.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (!text.empty() && text.back() != '/')
        text += '/';
    g_resourcePath = text;
}

CDuiString CPaintManagerUI::GetResourcePath()
{
    return g_resourcePath;
}

void CPaintManagerUI::MessageLoop()
{
    // A quit asked for while no loop ran uses up this call: the loop returns at once and the flag
    // is cleared, so only this one loop is skipped.
    if (QCoreApplication::instance() == nullptr || messageLoop().takePendingQuit())
        return;
    // Brackets exec so that other code can tell whether a loop is active.
    messageLoop().running = true;
    QCoreApplication::exec();
    messageLoop().running = false;
}

bool CPaintManagerUI::SetLanguage(LPCTSTR locale)
{
    const QLocale language(QString::fromUtf8(locale != nullptr ? locale : ""));
    QLocale::setDefault(language);
    // The old translator is removed before a new one is tried. If loading fails, no Qt translation
    // is left installed, although the default locale has already changed.
    if (g_qtTranslator)
        QCoreApplication::removeTranslator(g_qtTranslator.get());
    g_qtTranslator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!g_qtTranslator->load(language, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        PG_LOG(LM_ERROR, "CPaintManagerUI, [no Qt translations for %s in %s]", locale,
               folder.toUtf8().constData());
        g_qtTranslator.reset();
        return false;
    }
    QCoreApplication::installTranslator(g_qtTranslator.get());
    return true;
}

void CPaintManagerUI::Term()
{
    // Deferred deletions are run while the application still exists; once it is reset below they
    // would never be processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (g_qtTranslator)
        QCoreApplication::removeTranslator(g_qtTranslator.get());
    g_qtTranslator.reset();
    g_application.reset();
    g_runtimeDirectory.removeOwn();
}

QString CPaintManagerUI::ResolveImage(const std::string& file)
{
    return ImageForRatio(ResolveResource(file), qApp != nullptr ? qApp->devicePixelRatio() : 1.0);
}

QString CPaintManagerUI::ImageForRatio(const QString& path, qreal ratio)
{
    if (ratio <= 1.0)
        return path;
    // "x.png" -> "x@2x.png": Qt's reader then marks the image as drawn at twice the density.
    const QFileInfo info(path);
    const QString sharper = info.path() + '/' + info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
    return QFileInfo::exists(sharper) ? sharper : path;
}

void CPaintManagerUI::Announce(LPCTSTR text)
{
    // Without a paint widget (Init not yet called), the announcement is dropped.
    if (m_paintWidget == nullptr)
        return;
    // m_announcer is a QPointer, so it reads null again once the announcer has been destroyed, and
    // a new one is then created.
    if (m_announcer == nullptr)
        m_announcer = new Announcer(m_paintWidget);
    m_announcer->announce(QString::fromUtf8(text != nullptr ? text : ""));
}

QString CPaintManagerUI::ResolveResource(const std::string& file)
{
    std::string path = file;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A leading '/' marks an absolute path, which is kept. Anything else, an empty name included,
    // is prefixed with the resource path. With resource path "/skin/", "..\images\x.png" becomes
    // "/skin/../images/x.png", which cleanPath folds to "/images/x.png".
    if (path.empty() || path.front() != '/')
        path = g_resourcePath.str() + path;
    return QDir::cleanPath(QString::fromStdString(path));
}

void CPaintManagerUI::Init(HWND hwnd, QWidget* paintWidget)
{
    m_hwnd = hwnd;
    m_paintWidget = paintWidget;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root)
{
    // Fails without changing anything when Init has not supplied a paint widget.
    if (root == nullptr || m_paintWidget == nullptr)
        return false;
    // The manager owns its root: the previous tree is deleted before the new one is adopted.
    delete m_pRoot;
    m_pRoot = root;
    if (QWidget* widget = root->GetWidget()) {
        widget->setParent(m_paintWidget);
        widget->setVisible(root->IsVisible());
    }
    // Runs after the widget is reparented and before layout, so the first FlushLayout sizes the
    // tree to the paint widget's current rect.
    root->SetManager(this, nullptr);
    FlushLayout();
    return true;
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const
{
    return FindSubControlByName(m_pRoot, name);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const
{
    // A null or empty name matches nothing, rather than the first control without a name.
    if (parent == nullptr || name == nullptr || *name == '\0')
        return nullptr;
    const std::string wanted(name);
    return parent->FindControl([&wanted](CControlUI* control) { return control->GetName().str() == wanted; });
}

CControlUI* CPaintManagerUI::GetFocus() const
{
    if (m_pRoot == nullptr)
        return nullptr;
    // Walks up from Qt's focus widget through its parents, stopping at the paint widget. It
    // returns the first control whose own widget is on that chain, so a focused inner widget maps
    // to the nearest enclosing control that owns a widget. Each step searches the whole tree.
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != m_paintWidget;
         widget = widget->parentWidget()) {
        if (CControlUI* control = m_pRoot->FindControl([widget](CControlUI* c) { return c->GetWidget() == widget; }))
            return control;
    }
    return nullptr;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier)
{
    // Null and duplicate notifiers are refused, so each notifier hears a notification once.
    if (notifier == nullptr || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
        return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier)
{
    const auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end())
        return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam, POINT point)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.ptMouse = point;
    const std::vector<INotifyUI*> notifiers = m_notifiers;  // a handler may remove itself
    // Because the loop runs over a copy, a notifier added during delivery first hears the next
    // notification.
    for (INotifyUI* notifier : notifiers)
        notifier->Notify(msg);
}

void CPaintManagerUI::PostNotify(CControlUI* control, LPCTSTR type)
{
    // The type is copied because the caller's pointer may not live until the queued call runs.
    const std::string kind(type);
    QMetaObject::invokeMethod(
        &m_context,
        [this, control, kind] {
            // The control is matched by pointer in the current tree before any use, because it may
            // have been deleted while the call waited.
            const bool alive = m_pRoot != nullptr &&
                               m_pRoot->FindControl([control](CControlUI* c) { return c == control; }) != nullptr;
            if (alive)
                SendNotify(control, kind.c_str());
        },
        Qt::QueuedConnection);
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse, LPCTSTR, void*)
{
    if (control == nullptr)
        return false;
    // operator[] inserts an empty slot for a new (control, id) pair. An existing timer is reused
    // and restarted, so calling SetTimer on a running timer only changes its interval and restarts
    // its count.
    QTimer*& timer = m_timers[{control, id}];
    if (timer == nullptr) {
        timer = new QTimer;
        // Captures the raw control pointer, so the control's timers must be killed, as
        // ReleaseControl does, before the control is deleted.
        QObject::connect(timer, &QTimer::timeout, [control, id] {
            TEventUI event;
            event.Type = UIEVENT_TIMER;
            event.pSender = control;
            event.wParam = id;
            control->DoEvent(event);
        });
    }
    timer->start(static_cast<int>(elapse));
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id)
{
    const auto it = m_timers.find({control, id});
    if (it == m_timers.end())
        return false;
    it->second->stop();
    it->second->deleteLater();  // may be the timer whose event is being handled
    m_timers.erase(it);
    return true;
}

int CPaintManagerUI::GetTimerInterval(CControlUI* control, UINT id) const
{
    const auto it = m_timers.find({control, id});
    return it != m_timers.end() && it->second->isActive() ? it->second->interval() : -1;
}

void CPaintManagerUI::KillTimer(CControlUI* control)
{
    // Erases every timer of this control whatever its id; erase returns the next iterator, so the
    // walk continues past the removed entry.
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->first.first == control) {
            it->second->stop();
            it->second->deleteLater();
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::SetInitSize(int cx, int cy)
{
    m_initSize.cx = cx;
    m_initSize.cy = cy;
}

void CPaintManagerUI::AddFont(int id, LPCTSTR family, int size, bool bold, bool underline, bool italic,
                              bool isDefault)
{
    QFont font(QString::fromUtf8(family != nullptr ? family : ""));
    // A size of zero or less falls back to 12 pixels.
    font.setPixelSize(size > 0 ? size : 12);
    font.setBold(bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Writes through Shared(), so a manager that uses its parent's resources adds the font to the
    // parent's set.
    Shared().fonts[id] = font;
    if (isDefault)
        Shared().defaultFont = font;
}

QFont CPaintManagerUI::GetFont(int id) const
{
    const auto it = Shared().fonts.find(id);
    return it != Shared().fonts.end() ? it->second : Shared().defaultFont;
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR list)
{
    // Keys are ASCII lower case, so "Button" and "button" share one list; a later call replaces
    // the earlier list.
    Shared().defaultAttributes[asciiLower(controlName != nullptr ? controlName : "")] = list != nullptr ? list : "";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR controlName) const
{
    const auto it = Shared().defaultAttributes.find(asciiLower(controlName != nullptr ? controlName : ""));
    // Points into the map's string, which stays valid until that entry is replaced.
    return it != Shared().defaultAttributes.end() ? it->second.c_str() : nullptr;
}

const QPixmap* CPaintManagerUI::GetImage(const std::string& file)
{
    auto& images = Shared().images;
    const auto it = images.find(file);
    if (it != images.end())
        return it->second.get();
    auto pixmap = std::make_unique<QPixmap>();
    if (!pixmap->load(ResolveImage(file))) {
        PG_LOG(LM_ERROR, "CPaintManagerUI, [image not found: %s]", file.c_str());
        // A failed load still stores a null entry, so the file is not tried again and later calls
        // return null at once.
        pixmap.reset();
    }
    return (images[file] = std::move(pixmap)).get();
}

void CPaintManagerUI::UseParentResource(CPaintManagerUI* parent)
{
    // A manager given itself keeps its own resources; otherwise Shared() would call itself without
    // end.
    m_parent = parent != this ? parent : nullptr;
}

bool CPaintManagerUI::MessageHandler(UINT, WPARAM, LPARAM, LRESULT& result)
{
    result = 0;  // painting, input and timers reach the controls through their widgets
    return false;
}

void CPaintManagerUI::NeedUpdate()
{
    // Calls made before the queued flush runs are merged into one layout pass.
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(&m_context, [this] { FlushPendingLayout(); }, Qt::QueuedConnection);
}

void CPaintManagerUI::FlushLayout()
{
    // Cleared first, so a direct FlushLayout turns an already queued FlushPendingLayout into a
    // no-op.
    m_layoutPending = false;
    if (m_pRoot != nullptr && m_paintWidget != nullptr)
        m_pRoot->SetPos(m_paintWidget->rect());
}

void CPaintManagerUI::FlushPendingLayout()
{
    if (m_layoutPending)
        FlushLayout();
}

void CPaintManagerUI::ReleaseControl(CControlUI* control)
{
    KillTimer(control);
    // Only the pointer is cleared; the control itself is not deleted here.
    if (m_pRoot == control)
        m_pRoot = nullptr;
}
