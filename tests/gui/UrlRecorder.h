#pragma once

#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

// Takes the place of the desktop's URL opener for a scheme (QDesktopServices::setUrlHandler
// with the slot "open") and records what the window asked it to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};
