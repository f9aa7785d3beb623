// The devices page's look under a private Xvfb server: the host window with
// a camera in view, grabbed from the X server's screen and kept as
// "screenshots/devices_page.png" in the build folder. The grab shows the
// sidebar, the content area and the camera's picture in their colours.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWebKitWidgets/QWebFrame>

#include <cstdlib>
#include <string>

#include "DevicesPageFixture.h"
#include "kavro/testing/Xvfb.h"

namespace {

namespace kt = kavro::testing;
using devicestest::cardFiles;
using devicestest::DevicesPage;

// The X server every test of the program draws on, started before the
// application is made.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!server.start("1280x900x24"))
            return;
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    kt::XvfbServer server;
};
XvfbEnvironment* const xvfb = static_cast<XvfbEnvironment*>(::testing::AddGlobalTestEnvironment(new XvfbEnvironment));

// Whether the image holds a pixel within 24 of the colour in each channel
// inside the box.
bool hasColour(const QImage& image, const QRect& box, QColor colour) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                std::abs(c.blue() - colour.blue()) < 24)
                return true;
        }
    }
    return false;
}

TEST_F(DevicesPage, ScreenshotShowsSidebarPanelAndCameraPicture) {
    if (xvfb->server.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    startService();
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH5 Black", "SHOT1", cardFiles(3)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "SHOT1"));
    ASSERT_TRUE(pagetest::waitForScript(view->page()->mainFrame(), "$('.KavroUICamera').css('display') === 'block'"));
    const QStringList box = eval(
                                "(function () { var r = $('.KavroUICamera .device-image--inner')[0]"
                                ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(); })()")
                                .split(',');
    ASSERT_EQ(box.size(), 4);
    // Let the window reach the screen and the picture load.
    pagetest::waitFor([] { return false; }, 800);

    QImage shot = QGuiApplication::primaryScreen()->grabWindow(host->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const char* out = std::getenv("KAVRO_TEST_BINARY_DIR");
    const QString folder = QString::fromUtf8(out ? out : ".") + "/screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + "/devices_page.png"));

    const QPoint page = view->mapTo(host.get(), QPoint(0, 0));
    const QRect picture(page.x() + box[0].toInt(), page.y() + box[1].toInt(), box[2].toInt(), box[3].toInt());
    ASSERT_TRUE(shot.rect().contains(picture)) << shot.width() << "x" << shot.height();
    EXPECT_TRUE(hasColour(shot, picture, QColor(0x00, 0x9f, 0xdf))) << "the fifth generation's lens ring";
    EXPECT_TRUE(hasColour(shot, QRect(page.x() + 10, page.y() + 300, 20, 20), QColor(0x23, 0x24, 0x25)))
        << "the sidebar";
    EXPECT_TRUE(hasColour(shot, QRect(page.x() + 1000, page.y() + 600, 20, 20), QColor(0x1b, 0x1c, 0x1d)))
        << "the content area";
}

// A page modal opened by the location's fragment draws over the page: the
// delete confirmation's red button on its panel, the page dimmed around it.
TEST_F(DevicesPage, ScreenshotShowsTheDeleteConfirmationOverThePage) {
    if (xvfb->server.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    startService();
    startPage();
    ASSERT_TRUE(addCamera("CAM", "ZEPH4 Black", "SHOT2", cardFiles(2)));
    ASSERT_TRUE(waitForTopicFor("modelFinishCatalog", "SHOT2"));
    eval("KavroApp.publish('userBeginImport', {device_id: 'SHOT2'}, true)");
    ASSERT_TRUE(waitForTopicFor("modelFinishImport", "SHOT2", 1, 15000));
    ASSERT_TRUE(waitVisible(".delete-button"));
    ASSERT_TRUE(click(".delete-button"));
    ASSERT_TRUE(waitVisible(".KavroJSDeleteButton"));
    const QStringList box = eval(
                                "(function () { var r = $('.KavroJSDeleteButton')[0].getBoundingClientRect();"
                                " return [r.left, r.top, r.width, r.height].map(Math.round).join(); })()")
                                .split(',');
    ASSERT_EQ(box.size(), 4);
    pagetest::waitFor([] { return false; }, 800);

    QImage shot = QGuiApplication::primaryScreen()->grabWindow(host->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const char* out = std::getenv("KAVRO_TEST_BINARY_DIR");
    const QString folder = QString::fromUtf8(out ? out : ".") + "/screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + "/devices_delete_modal.png"));
    const QPoint page = view->mapTo(host.get(), QPoint(0, 0));
    const QRect button(page.x() + box[0].toInt(), page.y() + box[1].toInt(), box[2].toInt(), box[3].toInt());
    ASSERT_TRUE(shot.rect().contains(button));
    EXPECT_TRUE(hasColour(shot, button, QColor(0xf7, 0x40, 0x3d))) << "the red DELETE button";
    EXPECT_FALSE(hasColour(shot, QRect(page.x() + 10, page.y() + 300, 20, 20), QColor(0x23, 0x24, 0x25)))
        << "the sidebar lies under the modal's shade";
}

}  // namespace
