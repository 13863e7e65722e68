// The Windows socket error numbers that the system's messages print, and the one place where POSIX
// errno values are mapped onto them.
//
// Messages such as "10061 - Connection refused" or "Socket error on connect ... 10060" carry these
// numbers whatever the platform; every socket-level caller translates errno through
// `SocketErrorFromErrno` and never prints an errno itself.
#pragma once

namespace zel {

enum SocketError : int {
  kSocketOk = 0,
  kWsaEINTR = 10004,
  kWsaEBADF = 10009,
  kWsaEACCES = 10013,
  kWsaEFAULT = 10014,
  kWsaEINVAL = 10022,
  kWsaEMFILE = 10024,
  kWsaEWOULDBLOCK = 10035,
  kWsaEINPROGRESS = 10036,
  kWsaEALREADY = 10037,
  kWsaENOTSOCK = 10038,
  kWsaEDESTADDRREQ = 10039,
  kWsaEMSGSIZE = 10040,
  kWsaEPROTOTYPE = 10041,
  kWsaENOPROTOOPT = 10042,
  kWsaEPROTONOSUPPORT = 10043,
  kWsaESOCKTNOSUPPORT = 10044,
  kWsaEOPNOTSUPP = 10045,
  kWsaEPFNOSUPPORT = 10046,
  kWsaEAFNOSUPPORT = 10047,
  kWsaEADDRINUSE = 10048,
  kWsaEADDRNOTAVAIL = 10049,
  kWsaENETDOWN = 10050,
  kWsaENETUNREACH = 10051,
  kWsaENETRESET = 10052,
  kWsaECONNABORTED = 10053,
  kWsaECONNRESET = 10054,
  kWsaENOBUFS = 10055,
  kWsaEISCONN = 10056,
  kWsaENOTCONN = 10057,
  kWsaESHUTDOWN = 10058,
  kWsaETOOMANYREFS = 10059,
  kWsaETIMEDOUT = 10060,
  kWsaECONNREFUSED = 10061,
  kWsaELOOP = 10062,
  kWsaENAMETOOLONG = 10063,
  kWsaEHOSTDOWN = 10064,
  kWsaEHOSTUNREACH = 10065,
  kWsaHOST_NOT_FOUND = 11001,
  kWsaTRY_AGAIN = 11002,
  kWsaNO_RECOVERY = 11003,
  kWsaNO_DATA = 11004,
};

// Maps a POSIX errno value onto the Windows socket error number; 0 stays 0, and an errno without a
// socket counterpart maps to itself.
int SocketErrorFromErrno(int posix_errno);

// Maps a getaddrinfo() result (EAI_*) onto the Windows resolver error numbers (11001...).
int SocketErrorFromResolver(int eai_code, int posix_errno);

}  // namespace zel
