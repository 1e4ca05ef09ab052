#include "platform/background_work.h"
#include "support/canned_location.h"
#include "support/loopback_endpoints.h"
#include "utils/secret_redaction.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#ifdef PELORIN_TEST_VIEWS
#include "widgets/desktop_file_dialogs.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {

// The secrets a test made the program hold are gone before the next test, as
// its stores are: a key of one test must not redact the texts of another.
class ForgetHeldSecrets : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { secret_redaction::forgetAll(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    pointEndpointsAtLoopback();
    // Map pages get a failed first fix at once unless a test sets a source.
    installCannedLocation();
    TestApplication app(argc, argv);
#ifdef PELORIN_TEST_VIEWS
    desktop_file_dialogs::install();
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("PelorinTests"));
    QCoreApplication::setApplicationName(QStringLiteral("pelorin-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetHeldSecrets);
    const int code = RUN_ALL_TESTS();
    // As the program does: no worker may still draw or write while the toolkit goes.
    background_work::finish();
    return code;
}
