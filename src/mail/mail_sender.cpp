#include "mail/mail_sender.h"
#include "mail/message_id.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "mail/mime_header_text.h"
#include "mail/tls_openssl.h"
#include "platform/exceptions.h"

namespace zel {
namespace {

bool IsBlank(const std::string& text) { return TrimText(text).empty(); }

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The list as one text, entries separated by ";"; an entry holding a space or control byte, a
// double quote or ";" is written in double quotes with inner quotes doubled.
std::string DelimitedText(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ';';
    const std::string& entry = entries[i];
    const bool quote = std::any_of(entry.begin(), entry.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ';';
    });
    text += quote ? QuoteText(entry, '"') : entry;
  }
  return text;
}

// Lines joined with CR LF after each, as a text list gives them.
std::string LinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool HoldsLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// The first entry of the list that holds CR or LF, or nullptr.
const std::string* EntryWithLineBreak(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries)
    if (HoldsLineBreak(entry)) return &entry;
  return nullptr;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// ---- background deliveries ----

std::mutex g_delivery_lock;  // one background delivery at a time

// The background delivery threads, owned until joined: WaitForMailThreads joins them, a new
// delivery first joins those that have finished, and process exit joins the rest, so that no
// thread (nor its TLS objects and OpenSSL's per-thread state) outlives the process's clean-up.
class DeliveryThreads {
 public:
  static DeliveryThreads& Instance() {
    // OpenSSL's own exit clean-up is registered first, so it runs after this owner's destructor.
    InitOpenSslLibrary();
    static DeliveryThreads threads;
    return threads;
  }
  ~DeliveryThreads() { JoinAll(); }

  void Start(std::unique_ptr<TMailSender> mail) {
    std::list<Entry> finished;
    {
      std::lock_guard<std::mutex> lock(lock_);
      for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (it->Done->load()) finished.splice(finished.end(), entries_, it);
        it = next;
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      entries_.push_back(Entry{std::thread(), done});
      try {
        entries_.back().Thread = std::thread(Run, std::move(mail), done);
      } catch (...) {
        entries_.pop_back();
        throw;
      }
    }
    for (Entry& entry : finished) entry.Thread.join();
  }

  // Joins every thread, also those started while it waits.
  void JoinAll() {
    for (;;) {
      std::list<Entry> taken;
      {
        std::lock_guard<std::mutex> lock(lock_);
        taken.swap(entries_);
      }
      if (taken.empty()) return;
      for (Entry& entry : taken) entry.Thread.join();
    }
  }

 private:
  struct Entry {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  static void Run(std::unique_ptr<TMailSender> mail, std::shared_ptr<std::atomic<bool>> done);

  std::mutex lock_;
  std::list<Entry> entries_;
};

std::mutex g_sync_lock;
TMailEventSynchronizer g_synchronizer;
std::mutex g_default_event_lock;

void Synchronize(const std::function<void()>& handler) {
  TMailEventSynchronizer synchronizer;
  {
    std::lock_guard<std::mutex> lock(g_sync_lock);
    synchronizer = g_synchronizer;
  }
  if (synchronizer) {
    synchronizer(handler);
  } else {
    std::lock_guard<std::mutex> lock(g_default_event_lock);
    handler();
  }
}

// Delivers `mail` (a private copy, owned here) on its own thread.
void DeliveryThreads::Run(std::unique_ptr<TMailSender> mail,
                          std::shared_ptr<std::atomic<bool>> done) {
  // Keep the copy's handlers and put ours in their place.
  auto before = std::move(mail->OnBeforeMailProcess);
  auto process = std::move(mail->OnMailProcess);
  auto after = std::move(mail->OnAfterMailProcess);
  auto on_exception = std::move(mail->OnMailException);
  mail->OnBeforeMailProcess = [before](TMailSender& m) {
    if (before) Synchronize([&] { before(m); });
  };
  mail->OnMailProcess = [process](TMailSender& m, TMailStatus status) {
    if (process) Synchronize([&] { process(m, status); });
  };
  mail->OnAfterMailProcess = [after](TMailSender& m) {
    if (after) Synchronize([&] { after(m); });
  };
  // The kept handler sees the error with ThrowIt false; what it sets is ignored, so the copy's
  // error always ends as the silent abort, which ends the thread.
  mail->OnMailException = [on_exception](TMailSender& m, const std::exception& error,
                                         bool& throw_it) {
    if (on_exception) {
      Synchronize([&] {
        bool ignored = false;
        on_exception(m, error, ignored);
      });
    }
    throw_it = false;
  };
  {
    std::lock_guard<std::mutex> lock(g_delivery_lock);
    mail->UseThread = false;
    try {
      mail->DeliverMessage();
    } catch (...) {
      // Errors were handed to the kept OnMailException; nothing may escape a thread.
    }
    mail.reset();
  }
  done->store(true);
}

}  // namespace

std::vector<std::string> SplitAddressText(const std::string& text_in) {
  const std::string text = TrimText(text_in);
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  char separator = 0;
  for (char candidate : {';', ',', '|'}) {
    if (text.find(candidate) != std::string::npos) {
      separator = candidate;
      break;
    }
  }
  if (separator == 0) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        pieces.push_back(text.substr(i + 1));
        break;
      }
      pieces.push_back(text.substr(i + 1, close - i - 1));
      i = close + 2;  // the character after the closing quote is skipped
      continue;
    }
    const std::size_t at = text.find(separator, i);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(i));
      break;
    }
    pieces.push_back(text.substr(i, at - i));
    i = at + 1;
  }
  return pieces;
}

void SetMailEventSynchronizer(TMailEventSynchronizer synchronizer) {
  std::lock_guard<std::mutex> lock(g_sync_lock);
  g_synchronizer = std::move(synchronizer);
}

void WaitForMailThreads() { DeliveryThreads::Instance().JoinAll(); }

TMailSender::TMailSender(void* owner) : owner_(owner) {
  Host = smtp_.TargetHost;
  Port = smtp_.TargetPort;
}

TMailSender::~TMailSender() { Attachments.clear(); }

TMailAttachment& TMailSender::AddAttachment(const std::string& file_name,
                                            const std::string& content,
                                            const std::string& description,
                                            TAttachmentDisposition disposition) {
  auto attachment = std::make_unique<TMailAttachment>();
  attachment->FileName = file_name;
  attachment->Content = content;
  attachment->Description = description;
  attachment->Disposition = disposition;
  Attachments.push_back(std::move(attachment));
  return *Attachments.back();
}

void TMailSender::AddAddress(const std::string& address, const std::string& name) {
  if (!IsBlank(name)) {
    Header().ToList.push_back("\"" + name + "\" <" + address + ">");
    return;
  }
  SplitAddressList(address);
}

void TMailSender::SplitAddressList(const std::string& text) {
  for (std::string& piece : SplitAddressText(text)) Header().ToList.push_back(std::move(piece));
}

void TMailSender::Clear() {
  Attachments.clear();
  Header().Clear();
  message_.Clear();
  ReplyTo.clear();
  BCC.clear();
  Body.clear();
  AltBody.clear();
  Subject.clear();
}

void TMailSender::Assign(const TMailSender* source) {
  if (source == nullptr) throw Exception("Source must be TMailSender");
  if (source == this) return;
  Host = source->Host;
  Port = source->Port;
  Username = source->Username;
  Password = source->Password;
  SetSSL = source->SetSSL;
  SetTLS = source->SetTLS;
  Priority = source->Priority;
  ReadingConfirmation = source->ReadingConfirmation;
  DeliveryConfirmation = source->DeliveryConfirmation;
  IsHTML = source->IsHTML;
  UseThread = source->UseThread;
  TimeOut = source->TimeOut;
  attempts_ = source->attempts_;
  From = source->From;
  FromName = source->FromName;
  Subject = source->Subject;
  DefaultCharset = source->DefaultCharset;
  IDECharset = source->IDECharset;
  OnBeforeMailProcess = source->OnBeforeMailProcess;
  OnMailProcess = source->OnMailProcess;
  OnAfterMailProcess = source->OnAfterMailProcess;
  OnMailException = source->OnMailException;
  Tag = source->Tag;
  Attachments.clear();
  for (const auto& attachment : source->Attachments)
    AddAttachment(attachment->FileName, attachment->Content, attachment->Description,
                  attachment->Disposition);
  AltBody = source->AltBody;
  Body = source->Body;
  ReplyTo = source->ReplyTo;
  BCC = source->BCC;
  // The header's lists and extra lines travel with the message; its sender, subject and charsets
  // are set again from the fields above when the copy composes.
  Header() = const_cast<TMailSender*>(source)->Header();
}

void TMailSender::Report(TMailStatus status) {
  if (OnMailProcess) OnMailProcess(*this, status);
}

void TMailSender::ConfigureMultipart(TMimePart& part) const {
  part.CharsetCode = DefaultCharset;
  part.TargetCharset = IDECharset;
  part.ConvertCharset = DefaultCharset != IDECharset;
}

void TMailSender::ConfigureTextPart(TMimePart& part, const std::vector<std::string>& lines,
                                    const char* secondary, const char* description) {
  part.DecodedLines = LinesText(lines);
  part.SetPrimary("text");
  part.Secondary = secondary;
  part.Description = description;
  part.Disposition = "inline";
  part.CharsetCode = DefaultCharset;
  part.TargetCharset = IDECharset;
  part.ConvertCharset = DefaultCharset != IDECharset;
  part.EncodingCode = ME_BASE64;
  part.EncodeBody();
  part.BuildHeaders();
}

void TMailSender::ComposeMessage() {
  if (OnBeforeMailProcess) OnBeforeMailProcess(*this);
  Report(pmsStartProcess);
  Report(pmsConfigHeaders);

  TMessageHeader& header = Header();
  header.CharsetCode = DefaultCharset;
  header.TargetCharset = IDECharset;
  header.Subject = Subject;
  header.Priority = Priority;
  header.From = IsBlank(FromName) ? From : "\"" + FromName + "\" <" + From + ">";
  if (!ReplyTo.empty()) header.ReplyTo = DelimitedText(ReplyTo);
  // Custom header lines go out as they stand: the mailbox is written here as the From line is.
  const std::string from_mailbox = EncodeHeaderAddress(header.From, IDECharset, DefaultCharset);
  if (ReadingConfirmation)
    header.CustomHeaders.insert(header.CustomHeaders.begin(),
                                "Disposition-Notification-To: " + from_mailbox);
  if (DeliveryConfirmation)
    header.CustomHeaders.insert(header.CustomHeaders.begin(), "Return-Receipt-To: " + from_mailbox);
  header.XMailer = "Closing Notifier";
  // Some large providers refuse mail without a Message-ID; one set by the caller stays.
  if (IsBlank(header.MessageID)) header.MessageID = NewMessageId(From);
  Report(pmsAddingMimeParts);

  const bool alternative = IsHTML && !Body.empty() && !AltBody.empty();
  TMimePart& root = message_.NewMultipart(alternative ? "alternative" : "mixed", nullptr);
  ConfigureMultipart(root);
  TMimePart* parent = &root;
  if (!AltBody.empty())
    ConfigureTextPart(message_.NewPart(parent), AltBody, "plain", "Message text");
  if (alternative) {
    parent = &message_.NewMultipart("related", &root);
    ConfigureMultipart(*parent);
  }
  if (IsHTML && !Body.empty())
    ConfigureTextPart(message_.NewPart(parent), Body, "html", "HTML text");

  const std::string body_text = Lower(LinesText(Body));
  for (const auto& attachment : Attachments) {
    TMimePart& part = message_.NewPart(parent);
    part.DecodedLines = attachment->Content;
    part.Description = attachment->Description;
    part.Disposition = attachment->Disposition == adInline ? "inline" : "attachment";
    if (IsHTML && body_text.find(":" + Lower(attachment->Description)) != std::string::npos)
      part.ContentID = attachment->Description;
    part.FileName = FileNamePart(attachment->FileName);
    part.EncodingCode = ME_BASE64;
    part.PrimaryCode = MP_BINARY;
    part.CharsetCode = IDECharset;
    part.TargetCharset = IDECharset;
    part.ConvertCharset = false;
    part.SetTypeFromFileName(attachment->FileName);
    part.EncodeBody();
    part.BuildHeaders();
  }
  message_.Compose();
}

void TMailSender::AddErrorText(const std::string& text_in) {
  // One gathered text is one line of the message shown: control bytes a server sent go as spaces.
  std::string text = text_in;
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; }, ' ');
  if (IsBlank(text) || error_text_.find(text) != std::string::npos) return;
  if (!error_text_.empty()) error_text_ += "\r\n";
  error_text_ += text;
}

void TMailSender::RaiseMailError(const std::string& message) {
  last_error_ = message;
  Report(pmsError);
  Exception error(message);
  if (OnMailException) {
    bool throw_it = true;
    OnMailException(*this, error, throw_it);
    if (!throw_it) Abort();
  }
  throw error;
}

void TMailSender::FailDelivery(const char* text) { RaiseMailError(text + ("\r\n" + error_text_)); }

void TMailSender::RetryStep(const std::function<bool()>& step, const char* error) {
  for (int attempt = 0; attempt < attempts_; ++attempt) {
    if (step()) return;
    AddErrorText(smtp_.ResultString());
  }
  FailDelivery(error);
}

void TMailSender::NoteSocketError() {
  if (smtp_.Sock().SocketError() != 0)
    AddErrorText(std::to_string(smtp_.Sock().SocketError()) + " - " +
                 smtp_.Sock().SocketErrorText());
}

void TMailSender::ConfigureClient() {
  smtp_.TargetHost = Host;
  smtp_.TargetPort = Port;
  smtp_.UserName = Username;
  smtp_.Password = Password;
  smtp_.FullSSL = SetSSL;
  smtp_.AutoTLS = SetTLS;
  smtp_.DeliveryStatusNotification = 0;
  if (TimeOut > 0) {
    smtp_.Timeout = TimeOut;
    smtp_.Sock().ConnectionTimeout = TimeOut;
  }
}

void TMailSender::RefuseLineBreaks() {
  // A line break in an address would end its command early and smuggle in commands of its own.
  const auto refuse = [&](const std::string* entry, const char* error) {
    if (entry == nullptr) return;
    AddErrorText(TSmtpClient::kLineBreakRefused);
    FailDelivery(error);
  };
  refuse(HoldsLineBreak(From) ? &From : nullptr, "SMTP Error: Unable to send MailFrom.");
  refuse(EntryWithLineBreak(Header().ToList), "SMTP Error: Unable to send MailTo.");
  refuse(EntryWithLineBreak(Header().CCList), "SMTP Error: Unable to send CC list.");
  refuse(EntryWithLineBreak(BCC), "SMTP Error: Unable to send BCC list.");
}

void TMailSender::Login() {
  bool done = false;
  for (int attempt = 0; attempt < attempts_ && !done; ++attempt) {
    done = smtp_.Open();
    if (!done) {
      AddErrorText(smtp_.ResultString());
      AddErrorText(std::to_string(smtp_.Sock().SocketError()) + " - " +
                   smtp_.Sock().SocketErrorText());
    }
  }
  if (!done) FailDelivery("SMTP Error: Unable to Login.");
  if (DeliveryConfirmation) {
    if (smtp_.FindCapability("DSN").empty())
      RaiseMailError("SMTP Error: The SMTP Server does not support Delivery Status Notification");
    smtp_.DeliveryStatusNotification = dsnSucecess | dsnFailure;
  }
}

void TMailSender::SendEnvelope() {
  Report(pmsStartSends);
  std::int64_t size = 0;
  for (const std::string& line : message_.Lines) size += static_cast<std::int64_t>(line.size()) + 2;
  const std::string sender = ExtractAddress(From);
  if (!smtp_.AuthRefusal().empty()) {
    // The server refused the account. A server that takes mail without a login still gets it;
    // otherwise the refusal of AUTH is the error, not the MAIL FROM it made fail.
    if (!smtp_.SendMailFrom(sender, size)) {
      AddErrorText(smtp_.AuthRefusal());
      FailDelivery("SMTP Error: Unable to Login.");
    }
  } else {
    RetryStep([&] { return smtp_.SendMailFrom(sender, size); },
              "SMTP Error: Unable to send MailFrom.");
  }

  const auto send_recipients = [&](const std::vector<std::string>& list, const char* error) {
    for (const std::string& entry : list)
      RetryStep([&] { return smtp_.SendRcptTo(ExtractAddress(entry)); }, error);
  };
  Report(pmsSendTo);
  send_recipients(Header().ToList, "SMTP Error: Unable to send MailTo.");
  if (!Header().CCList.empty()) {
    Report(pmsSendCC);
    send_recipients(Header().CCList, "SMTP Error: Unable to send CC list.");
  }
  if (!BCC.empty()) {
    Report(pmsSendBCC);
    send_recipients(BCC, "SMTP Error: Unable to send BCC list.");
  }
}

void TMailSender::SendMessageData() {
  Report(pmsSendData);
  // Tried again only while nothing of the message has gone out: after that the server may hold
  // it, and a second DATA could deliver it twice.
  RetryStep(
      [&] {
        if (smtp_.SendData(message_.Lines)) return true;
        if (smtp_.DataCommitted()) {
          AddErrorText(smtp_.ResultString());
          NoteSocketError();
          FailDelivery("SMTP Error: Unable to send Mail data.");
        }
        return false;
      },
      "SMTP Error: Unable to send Mail data.");
}

void TMailSender::DeliverMessage() {
  // Whatever happens, the message data are cleared when the delivery ends.
  struct ClearOnExit {
    TMailSender& mail;
    ~ClearOnExit() { mail.Clear(); }
  } clear_on_exit{*this};

  error_text_.clear();
  ComposeMessage();
  ConfigureClient();
  Report(pmsLoginSMTP);
  if (Host.empty()) RaiseMailError("SMTP Error: Server not informed");
  RefuseLineBreaks();
  Login();
  SendEnvelope();
  SendMessageData();

  // The server has accepted the message: a failing QUIT is noted, not raised, since the mail
  // was delivered.
  Report(pmsLogoutSMTP);
  if (!smtp_.Quit()) AddErrorText(smtp_.ResultString());

  Report(pmsDone);
  if (OnAfterMailProcess) OnAfterMailProcess(*this);
}

void TMailSender::Send(bool use_thread) {
  if (!use_thread) {
    DeliverMessage();
    return;
  }
  auto copy = std::make_unique<TMailSender>(nullptr);
  copy->Assign(this);
  DeliveryThreads::Instance().Start(std::move(copy));
}

}  // namespace zel
