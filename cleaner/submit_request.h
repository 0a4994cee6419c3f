#pragma once
// Submit Request, the first command of the Customizing Cleaner panel: checks that an overall
// log exists, asks for the mail settings and then sends the log by SMTP or shows it for pasting
// into the user's own mail program. Runs on the user interface thread; the sending blocks it.

class CWnd;
class CSkinButtonBase;

// Where the log goes when the SMTP field is left blank. The value can be replaced by the
// string value "DefaultServer" under HKEY_CURRENT_USER\Software\Sentrova\Submit ("host" or
// "host:port"), for installations that reach the makers through another relay.
extern const char kDefaultSubmitServer[];
void GetDefaultSubmitServer(char* out, int outSize);

// The command. `button` is returned to its normal look after each dialog and message.
void SubmitRequest(CWnd* owner, CSkinButtonBase* button);
