// The mail component: the caller fills sender, recipients, subject and body and calls `Send`; the
// component composes a MIME message (texts held in `IDECharset`, sent in `DefaultCharset`) and
// delivers it over SMTP, trying every step up to `Attempts` times.
//
// Errors: a step that still fails after its attempts raises zel::Exception whose message is one of
// the fixed "SMTP Error: ..." texts, followed by CR LF and the distinct server reply lines and
// socket error lines ("10061 - Connection refused") gathered during the delivery. A server that
// refused the account's AUTH and then the MAIL FROM gives "SMTP Error: Unable to Login." with its
// refusal of AUTH. `OnMailException`
// may turn it into the silent abort (zel::EAbort). After every send, successful or not, the message
// data (recipients, subject, bodies, attachments, reply and BCC lists, custom headers, date) are
// cleared; connection settings, sender, charsets and events stay.
//
// Delivery safeguards: a sender or recipient text holding CR or LF is refused before anything is
// sent; once the message lines have gone out after DATA the step is never tried again on that
// connection (a reported doubt is better than a second copy); and once the server has accepted
// the message, a failing QUIT is only noted in `ErrorText`, not raised.
//
// Threads: `Send(true)` delivers a private copy on a background thread (owned and joined, never
// detached) and returns at once; deliveries of such threads run one at a time (a process-wide
// lock), and the copy's events are handed to the process-wide synchroniser
// (`SetMailEventSynchronizer`), which by default runs them on the delivering thread one at a time.
// A component object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/charsets.h"
#include "mail/message_header.h"
#include "mail/mime_message.h"
#include "mail/smtp_client.h"

namespace zel {

enum TMailStatus {
  pmsStartProcess,
  pmsConfigHeaders,
  pmsAddingMimeParts,
  pmsLoginSMTP,
  pmsStartSends,
  pmsSendTo,
  pmsSendCC,
  pmsSendBCC,
  pmsSendReplyTo,
  pmsSendData,
  pmsLogoutSMTP,
  pmsDone,
  pmsError
};

enum TAttachmentDisposition { adInline, adAttachment };

class TMailAttachment {
 public:
  std::string FileName;  // path; the part carries its file-name part
  std::string Description;
  std::string Content;  // the bytes of the attachment
  TAttachmentDisposition Disposition = adInline;
};

class TMailSender {
 public:
  explicit TMailSender(void* owner = nullptr);
  ~TMailSender();
  TMailSender(const TMailSender&) = delete;
  TMailSender& operator=(const TMailSender&) = delete;

  void* Owner() const { return owner_; }
  int Tag = 0;

  // Settings the caller sets before sending (defaults below).
  std::string Host = "127.0.0.1";
  std::string Port = "25";  // used as given: an empty port is not replaced
  std::string Username;
  std::string Password;
  bool SetSSL = false;  // TLS right after connecting
  bool SetTLS = false;  // STARTTLS when offered
  TMessagePriority Priority = MP_normal;
  bool ReadingConfirmation = false;
  bool DeliveryConfirmation = false;
  bool IsHTML = false;
  bool UseThread = false;
  int TimeOut = 0;  // ms; above 0 it replaces the client's reply timeout and connect timeout
  std::uint8_t Attempts() const { return attempts_; }
  void SetAttempts(std::uint8_t value) { attempts_ = value < 1 ? 1 : value; }
  std::string From;  // bare address
  std::string FromName;
  std::string Subject;
  TMimeChar DefaultCharset = TMimeChar::UTF_8;  // charset on the wire
  TMimeChar IDECharset = TMimeChar::CP1252;     // charset the texts are held in
  std::function<void(TMailSender&)> OnBeforeMailProcess;
  std::function<void(TMailSender& mail, TMailStatus status)> OnMailProcess;
  std::function<void(TMailSender&)> OnAfterMailProcess;
  std::function<void(TMailSender& mail, const std::exception& error, bool& throw_it)>
      OnMailException;

  std::vector<std::string> Body;     // HTML lines (sent only with IsHTML)
  std::vector<std::string> AltBody;  // plain-text lines
  std::vector<std::string> ReplyTo;
  std::vector<std::string> BCC;
  std::vector<std::unique_ptr<TMailAttachment>> Attachments;
  // Adds an attachment and returns it (inline by default).
  TMailAttachment& AddAttachment(const std::string& file_name, const std::string& content,
                                 const std::string& description = {},
                                 TAttachmentDisposition disposition = adInline);

  // To and CC recipients live in the header's ToList and CCList.
  TMimeMessage& Message() { return message_; }
  TMessageHeader& Header() { return message_.Header(); }
  TSmtpClient& Smtp() { return smtp_; }
  // The message of the last error raised by this component.
  const std::string& LastErrorMessage() const { return last_error_; }
  // The server and socket lines gathered during the last delivery, one per line (CR LF between
  // them, none inside one). After a successful send it may hold the reply of a failed QUIT.
  const std::string& ErrorText() const { return error_text_; }

  // With a name that is not blank: one To entry "\"name\" <address>"; otherwise the address text
  // is split by SplitAddressList.
  void AddAddress(const std::string& address, const std::string& name = {});
  // Adds one To entry per address of the text (separator: the first of ";", "," and "|" found).
  void SplitAddressList(const std::string& text);

  void Send() { Send(UseThread); }
  void Send(bool use_thread);
  void Clear();
  // Copies settings, events, tag, texts, lists, attachments and header fields from `source`;
  // raises "Source must be TMailSender" when there is none.
  void Assign(const TMailSender* source);

  void ComposeMessage();
  void DeliverMessage();

 private:
  void Report(TMailStatus status);
  [[noreturn]] void RaiseMailError(const std::string& message);
  void AddErrorText(const std::string& text);
  // The steps of DeliverMessage. Each raises the delivery's error ("SMTP Error: ..." followed by
  // what the server and the socket said) when its step fails.
  [[noreturn]] void FailDelivery(const char* text);
  // Runs `step` up to `attempts_` times on the same connection, noting each failure.
  void RetryStep(const std::function<bool()>& step, const char* error);
  void NoteSocketError();
  void ConfigureClient();
  void RefuseLineBreaks();
  void Login();
  void SendEnvelope();
  void SendMessageData();
  void ConfigureTextPart(TMimePart& part, const std::vector<std::string>& lines,
                         const char* secondary, const char* description);
  void ConfigureMultipart(TMimePart& part) const;

  void* owner_;
  std::uint8_t attempts_ = 3;
  TSmtpClient smtp_;
  TMimeMessage message_;
  std::string error_text_;
  std::string last_error_;
};

// The pieces SplitAddressList adds, in order (exposed for tests and for callers that only split).
std::vector<std::string> SplitAddressText(const std::string& text);

// Runs a background delivery's event handler where the application wants it (for a window, on its
// main thread, waiting until done). The default runs it on the delivering thread, one at a time.
using TMailEventSynchronizer = std::function<void(const std::function<void()>& handler)>;
void SetMailEventSynchronizer(TMailEventSynchronizer synchronizer);

// Blocks until every background delivery started by Send(true) has finished and its thread has
// ended (joined). Threads still running at process exit are joined then, before OpenSSL's clean-up.
void WaitForMailThreads();

}  // namespace zel
