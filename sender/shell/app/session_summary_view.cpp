#include "sender/shell/app/session_summary_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "sender/service/display_sender_service.h"

KXSessionSummaryView::KXSessionSummaryView(KXDisplaySenderService& service, QWidget* parent)
    : QWidget(parent), service_(service), summary_(new QLabel(this)), sessions_(new QVBoxLayout) {
  summary_->setObjectName("summary");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addLayout(sessions_);
  layout->addStretch();
  connect(&service_, &KXDisplaySenderService::changed, this, &KXSessionSummaryView::refresh);
  connect(&service_, &KXDisplaySenderService::sessionsChanged, this, &KXSessionSummaryView::refresh);
  connect(&service_, &KXDisplaySenderService::languageChanged, this, &KXSessionSummaryView::refresh);
  refresh();
}

void KXSessionSummaryView::refresh() {
  summary_->setText(QString::fromStdString(service_.summaryStatusText()));
  while (QLayoutItem* item = sessions_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (KXDisplaySenderSession* session : service_.sessions()) {
    auto* line = new QLabel(QString::fromStdString(service_.sessionTitle(*session) + " — " + session->statusText()));
    line->setObjectName("session");
    sessions_->addWidget(line);
    // A status change of one session does not always reach the service's own change.
    connect(session, &KXDisplaySenderSession::statusTextChanged, line, [this] { refresh(); },
            Qt::QueuedConnection);
  }
}
