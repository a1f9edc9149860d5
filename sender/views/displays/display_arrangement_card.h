#pragma once
// The arrangement card: title, the button that opens the system's display settings, the hint and the
// canvas. Colours follow the widget's palette, so a dark palette gives a dark card.

#include <QFrame>
#include <memory>
#include <string>

#include "sender/views/displays/display_arrangement_canvas.h"

class KXDisplaySenderSession;

class KZDisplayArrangementCard : public QFrame {
  Q_OBJECT

 public:
  // The height both dashboard views give the canvas.
  static constexpr int kDashboardCanvasHeight = 196;

  // The model and the cache must outlive the card.
  KZDisplayArrangementCard(KZArrangementCardModel& model, KZWallpaperThumbnailCache& wallpapers,
                           const std::string& receiverLabel, bool isChinese, int canvasHeight,
                           QWidget* parent = nullptr);

  KZDisplayArrangementCanvas& canvas() { return *canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KZDisplayArrangementCanvas* canvas_;
};

// The card for a session, on the session's display server and the process's thumbnail cache; the card
// owns its model. Show it only while the session streams as an extended desktop. The session must outlive
// the card.
std::unique_ptr<KZDisplayArrangementCard> kzMakeDisplayArrangementCard(KXDisplaySenderSession& session,
                                                                       const std::string& receiverLabel,
                                                                       bool isChinese, QWidget* parent = nullptr);
