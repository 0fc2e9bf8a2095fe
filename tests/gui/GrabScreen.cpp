// Saves the whole screen of the X display in DISPLAY as a PNG file: the demo's
// screenshot of the window under Xvfb.
//   pg_grab_screen OUTPUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pg_grab_screen OUTPUT.png\n");
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "pg_grab_screen: no screen to grab, or %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
