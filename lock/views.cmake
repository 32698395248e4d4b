# The lock's declarative views and their view state, as the QML module Nocten.Lock on nocten_lock.
qt_add_qml_module(nocten_lock
  URI Nocten.Lock
  VERSION 1.0
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Nocten/Lock
  IMPORT_PATH ${CMAKE_BINARY_DIR}/qml
  DEPENDENCIES Nocten.Ui
  SOURCES
    AccessibilityCardTicker.h AccessibilityCardTicker.cpp
    LockClock.h LockClock.cpp
    LockViewFormat.h LockViewFormat.cpp
  QML_FILES
    AccessibilityCardView.qml
    BlockerOverlayView.qml
    GraceCountdownView.qml
    KeyIndicator.qml
    NumericText.qml
    TabularText.qml
    UltraThinMaterial.qml
)
