#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <set>
#include <string>

#include "lock/BypassController.h"
#include "lock/ScreenManager.h"
#include "tests/views/support/StandIns.h"

namespace nocten::test {
namespace {

// What a view can reach on a controller: its properties and the methods it may call.
std::set<std::string> surface(const QMetaObject& meta) {
  std::set<std::string> names;
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i) {
    names.insert(std::string("property ") + meta.property(i).name());
  }
  for (int i = QObject::staticMetaObject.methodCount(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    if (method.methodType() == QMetaMethod::Method && method.access() == QMetaMethod::Public) {
      names.insert("method " + method.methodSignature().toStdString());
    }
  }
  return names;
}

// A stand-in that lacks what the real controller has lets a view test pass that fails in the app;
// one with more lets a view bind to what the app never offers.
TEST(StandInControllers, OfferWhatTheRealControllersOffer) {
  struct Pair {
    const QMetaObject& real;
    const QMetaObject& standIn;
  };
  const Pair pairs[] = {
      {BypassController::staticMetaObject, StandInBypassController::staticMetaObject},
      {ScreenManager::staticMetaObject, StandInScreenManager::staticMetaObject},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.real.className());
    EXPECT_EQ(surface(pair.standIn), surface(pair.real));
  }
}

}  // namespace
}  // namespace nocten::test
