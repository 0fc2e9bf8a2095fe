// Renders the main window in five states to PNG files, with scripted stages:
//   pg_render_screens OUTPUT_DIRECTORY
// login.png (the login page), running.png and running-next.png (the DNS stage running, its
// spinner one frame later), failed.png (the mail-server stage failed), dns-advice.png (the
// DNS stage failed with a long advice), resized.png and maximized.png (the same, the window
// made larger and maximised), page-end.png (the same window scrolled to the end of its page,
// for screens too small for it), finished.png (the summary after a full pass, with its
// buttons) and export.png (the log's save dialog opened from there).
#include "tests/gui/GuiHarness.h"
#include "tests/gui/SampleTexts.h"
#include "tests/gui/ScriptedStages.h"

#include "app/controls/StaticUI.h"
#include "platform/util/Config.h"

#include <QApplication>
#include <QFileDialog>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

bool render(gui::ObservedDialog* dialog, const std::string& file)
{
    gui::settle();
    return dialog->GetWidget() != nullptr && dialog->GetWidget()->grab().save(QString::fromStdString(file));
}

// Waits until the animated image `name` shows its next frame and renders the window again.
bool renderNextFrame(gui::ObservedDialog* dialog, const char* name, const std::string& file)
{
    auto* spinner = static_cast<CStaticUI*>(dialog->GetPaintManager()->FindControl(name));
    if (spinner == nullptr)
        return false;
    // It advances only while painted: on a screen where the page scrolls, it must be in view.
    if (auto* page = static_cast<CVerticalLayoutUI*>(dialog->GetPaintManager()->FindControl("PageLayout")))
        page->ScrollArea()->ensureWidgetVisible(spinner->GetWidget());
    const unsigned shown = spinner->GetCurrentFrame();
    return gui::waitUntil([spinner, shown] { return spinner->GetCurrentFrame() != shown; }) && render(dialog, file);
}

// Opens a window, drives it with `stages` until `ready` holds, renders it (and with
// `nextFrameFile`, the DNS spinner's next frame) and closes it.
// Renders the window made larger, maximised, and scrolled to the end of its page.
bool renderSizes(gui::ObservedDialog* dialog, const std::string& out)
{
    QWidget* window = dialog->GetWidget();
    const QRect area = window->screen()->availableGeometry();
    window->resize(QSize(760, 700).boundedTo(area.size()));
    bool ok = render(dialog, out + "resized.png");
    dialog->SendMessageA(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ok = gui::waitUntil([window] { return window->isMaximized(); }) && render(dialog, out + "maximized.png") && ok;
    dialog->SendMessageA(WM_SYSCOMMAND, SC_RESTORE, 0);
    gui::waitUntil([window] { return !window->isMaximized(); });
    window->resize(QSize(556, 843).boundedTo(area.size()));
    gui::settle();
    if (auto* page = static_cast<CVerticalLayoutUI*>(dialog->GetPaintManager()->FindControl("PageLayout"))) {
        QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    return render(dialog, out + "page-end.png") && ok;
}

// Presses the export button and renders the save dialog once it shows, then cancels it.
bool renderExportDialog(gui::ObservedDialog* dialog, const std::string& file)
{
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (fileDialog == nullptr || !fileDialog->isVisible())
            return;
        poll.stop();
        gui::waitUntil([] { return false; }, std::chrono::milliseconds(300));  // its folder listed
        saved = fileDialog->grab().save(QString::fromStdString(file));
        fileDialog->reject();
    });
    poll.start(50);
    static_cast<CButtonUI*>(dialog->GetPaintManager()->FindControl("BtnImportLog"))->Activate();
    return saved;
}

bool scene(ScriptedStages& stages, const std::string& file, bool doLogin, int waitStage,
           const std::string& nextFrameFile = std::string(), const std::string& sizesFolder = std::string(),
           const std::string& exportFile = std::string())
{
    bool destroyed = false;
    gui::ObservedDialog* dialog = gui::openMainDialog(stages, destroyed);
    if (dialog == nullptr)
        return false;
    if (doLogin)
        gui::startCheck(dialog->GetPaintManager(), "zhang.wei@example.com", "secret");
    bool ok = true;
    if (waitStage == 5)
        ok = gui::waitUntil([dialog] { return dialog->stage() == 5; });
    else if (waitStage > 0)
        ok = gui::waitUntil([&stages, waitStage] { return stages.stage(waitStage).holding.load() > 0; });
    else if (waitStage < 0)
        ok = gui::waitUntil([dialog] {
            return dialog->GetPaintManager()->FindControl("HlyBtnGroup")->IsVisible();
        });
    ok = ok && render(dialog, file);
    if (!nextFrameFile.empty())
        ok = ok && renderNextFrame(dialog, "DNSCheckStatic", nextFrameFile);
    if (!sizesFolder.empty())
        ok = ok && renderSizes(dialog, sizesFolder);
    if (!exportFile.empty())
        ok = ok && renderExportDialog(dialog, exportFile);
    stages.releaseAll();
    return gui::closeMainDialog(dialog, destroyed) && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    gui::usePrivateConfigHome();
    gui::ensureApplication();
    Config::instance()->load("[MAILCHECK]\nimapUse=1\n");

    ScriptedStages idle;
    bool ok = scene(idle, out + "login.png", false, 0);

    ScriptedStages running;
    running.stage(1).setScript({event(4, "连接HTTP服务器 www.example.com:80 成功。"), event(0, "网络连接正常。")});
    running.stage(2).setScript({event(4, "正在查询 example.com 的MX记录...\r\nMX记录: mx1.example.com (优先级 10)"), hold()});
    ok = scene(running, out + "running.png", true, 2, out + "running-next.png") && ok;

    ScriptedStages failed;
    failed.allPass();
    failed.stage(3).setScript({event(4, "连接POP3服务器 pop.example.com:110 成功。"),
                               event(1, "连接SMTP服务器 smtp.example.com:25 失败。\r\n请检查防火墙设置，或请致电客服电话400-000-0000")});
    ok = scene(failed, out + "failed.png", true, -1) && ok;

    ScriptedStages advice;
    advice.stage(1).setScript({event(0, "网络连接正常。")});
    advice.stage(2).setScript({event(4, "正在查询 example.com 的MX记录..."), event(1, gui::longDnsAdvice())});
    ok = scene(advice, out + "dns-advice.png", true, -1, std::string(), out) && ok;

    ScriptedStages finished;
    finished.allPass();
    ok = scene(finished, out + "finished.png", true, 5, std::string(), std::string(), out + "export.png") && ok;

    CPaintManagerUI::Term();
    std::printf("%s\n", ok ? "rendered login.png running.png running-next.png failed.png dns-advice.png resized.png "
                                "maximized.png page-end.png finished.png export.png" : "rendering failed");
    return ok ? 0 : 1;
}
