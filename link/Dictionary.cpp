/*
 * Maps numeric text codes to the strings shown for them. The constructor fills m_map, passing
 * nearly every text through tr(), and getString() looks up a single entry. Because tr() runs while
 * the table is built, a translator has to be installed before a Dictionary is constructed;
 * installing one later does not change an existing instance. Some texts are templates whose
 * markers the caller completes, so a change to a marker here must be matched by the code that
 * fills it.
 */
#include "Dictionary.h"

#include "StringCodes.h"

#include <QDate>

Dictionary::Dictionary()
{
    // Not translated: "no text" and the placeholder for a missing value.
    m_map.insert(StringCodes::NULL_String, QString());
    m_map.insert(StringCodes::NOVALUE, QStringLiteral("---"));

    // From here on the entries roughly follow the alphabet of the code names, which only helps the
    // reader: QMap sorts by the numeric key, so the order of the inserts has no effect on lookups.
    // Inserting a code that is already present would silently replace its earlier text, so look
    // for an existing entry before adding one.
    m_map.insert(StringCodes::About, tr("About"));
    m_map.insert(StringCodes::AcquisitionRangeCalibration, tr("Acquisition Range Calibration"));
    m_map.insert(StringCodes::AcquisitionSettings, tr("Acquisition Settings"));
    m_map.insert(StringCodes::Address, tr("1 Example Road\nExampletown, EX 00000"));
    m_map.insert(StringCodes::Aligning, tr("Aligning..."));
    m_map.insert(StringCodes::AllRightsReserved, tr("All rights reserved."));
    m_map.insert(StringCodes::Amplitude, tr("Amplitude"));
    m_map.insert(StringCodes::AutoConnect, tr("Auto Connect"));
    m_map.insert(StringCodes::Calibrate, tr("Calibrate"));
    m_map.insert(StringCodes::CalibrationRequired, tr("Calibration Required"));
    m_map.insert(StringCodes::CalibrationSettings, tr("Calibration Settings"));
    m_map.insert(StringCodes::Cancel, tr("Cancel"));
    m_map.insert(StringCodes::Canceled, tr("Canceled"));
    m_map.insert(StringCodes::CapturingPolarizationBalance,
                 tr("Capturing polarization balance reference data..."));
    m_map.insert(StringCodes::CDROM, tr("CDROM"));
    m_map.insert(StringCodes::ChangeColorOfThePlot, tr("Change color of the plot"));
    m_map.insert(StringCodes::ChangingMeasurementLength, tr("Changing measurement length..."));
    m_map.insert(StringCodes::ClearPlot, tr("Clear Plot"));
    m_map.insert(StringCodes::ClientVersion, tr("Client Version"));
    m_map.insert(StringCodes::Close, tr("Close"));
    m_map.insert(StringCodes::Completed, tr("Completed"));
    m_map.insert(StringCodes::CompletedWithErrors, tr("Completed with errors"));
    m_map.insert(StringCodes::Configuration, tr("Configuration"));
    m_map.insert(StringCodes::ConfigurationName, tr("Configuration Name"));
    m_map.insert(StringCodes::Connect, tr("Connect"));
    m_map.insert(StringCodes::ConnectCalibrationJumper,
                 tr("Please connect Tarn-supplied transmission calibration jumper"));
    m_map.insert(StringCodes::ConnectionLost, tr("Connection Lost"));
    m_map.insert(StringCodes::ConnectionManager, tr("Connection Manager"));
    // The \n characters belong to the text and fix its line breaks, so whatever shows this message
    // needs room for three lines. A translation has to carry its own breaks.
    m_map.insert(
        StringCodes::ConnectionTimedOut,
        tr("Connection timed out.\nUnable to connect to controller.\nCheck IP Address and try again."));
    m_map.insert(StringCodes::Continuous, tr("Continuous"));
    m_map.insert(StringCodes::Controller, tr("Controller"));
    m_map.insert(StringCodes::ControllerBuild, tr("Controller Build"));
    m_map.insert(StringCodes::ControllerConnected, tr("Controller Connected"));
    m_map.insert(StringCodes::ControllerName, tr("Controller Name"));
    m_map.insert(StringCodes::ControllerVersion, tr("Controller Version"));
    m_map.insert(StringCodes::Copy, tr("Copy"));
    // The year follows the lookup so that a catalogue need not change yearly.
    m_map.insert(StringCodes::Copyright,
                 tr("Copyright ©") + QLatin1Char(' ') + QString::number(QDate::currentDate().year()));
    m_map.insert(StringCodes::CopyTrace, tr("Copy Trace"));
    // A template, not a finished label: filled with "A" through QString::arg() it becomes "Copy A
    // to". The marker sits inside the sentence so that a translation can move it to where its
    // grammar needs the name.
    m_map.insert(StringCodes::CopyTraceTo, tr("Copy %1 to"));
    m_map.insert(StringCodes::CreateDirectory, tr("Create Directory"));
    m_map.insert(StringCodes::CurrentCalibration, tr("Current Calibration"));
    m_map.insert(StringCodes::CurrentDefaultConfiguration, tr("Current Default Configuration"));
    m_map.insert(StringCodes::Cursor, tr("Cursor"));
    m_map.insert(StringCodes::CursorType, tr("Cursor Type"));
    m_map.insert(StringCodes::CustDirHome, tr("/Cust"));
    // Two codes cover one failure. This one needs an error code for its marker;
    // DaqFailureNoErrorCode has no marker and is the one to use when there is no code, since this
    // text shown unfilled would display a literal "%1".
    m_map.insert(StringCodes::DaqFailure, tr("Instrument data acquisition failed with error code: %1"));
    m_map.insert(StringCodes::DaqFailureNoErrorCode, tr("Instrument data acquisition failed"));
    m_map.insert(StringCodes::Dashes, tr("Dashes"));
    m_map.insert(StringCodes::DataFileIsOpened, tr("Test data file is opened: %1"));
    m_map.insert(StringCodes::Date, tr("Date"));
    // A date-time pattern, not a label. In Qt's pattern letters MM is the month and mm the
    // minutes, and HH counts hours from 0 to 23, so seven minutes past two in the afternoon gives
    // "14:07". A translation may reorder the fields but has to keep the letters and their case.
    m_map.insert(StringCodes::DateTimeFormat, tr("MM/dd/yyyy HH:mm:ss"));
    m_map.insert(StringCodes::DefaultConfiguration, tr("Default Configuration"));
    m_map.insert(StringCodes::DelayDomainPlot, tr("Delay Domain Plot"));
    m_map.insert(StringCodes::DeleteConfiguration, tr("Delete Configuration"));
    m_map.insert(StringCodes::DeleteConfigurationPrompt, tr("Do you wish to delete configuration?"));
    m_map.insert(StringCodes::DeleteDirectory, tr("Delete Directory"));
    m_map.insert(StringCodes::DeleteDirectoryPrompt, tr("Do you wish to delete Directory?"));
    m_map.insert(StringCodes::DeleteFile, tr("Delete File"));
    m_map.insert(StringCodes::DeleteFilePrompt,
                 tr("Do you wish to delete the selected files and directories?"));
    m_map.insert(StringCodes::DeselectAll, tr("Deselect all"));
    m_map.insert(StringCodes::Diff, tr("Diff"));
    m_map.insert(StringCodes::Directory, tr("Directory"));
    // The compiler joins adjacent literals into one, so tr() receives a single text and the
    // catalogue holds one entry for it. The space at the end of the first piece is needed: without
    // it the words would run together as "thedirectory".
    m_map.insert(StringCodes::DirectoryExists, tr("Directory: %1\nalready exists, either remove the "
                                                  "directory\nor copy the files to a different location."));
    m_map.insert(StringCodes::Disconnected, tr("Disconnected"));
    m_map.insert(StringCodes::DisconnectFrontPanelForSPDc,
                 tr("Please disconnect everything from the front panel before continuing.\nThe polarization "
                    "balance calibration measures the instrument's internal\nDC reference levels and "
                    "requires the front panel to be unconnected."));
    m_map.insert(StringCodes::DiskNotEmpty, tr("Data found on disk.\nPlease provide an empty disk."));
    m_map.insert(StringCodes::Documentation, tr("Documentation"));
    m_map.insert(StringCodes::DriveError, tr("Drive error"));
    m_map.insert(StringCodes::End, tr("End"));
    m_map.insert(StringCodes::EnterDirectoryName, tr("Enter Directory name:"));
    m_map.insert(StringCodes::EnterIPAddress, tr("Enter IP Address"));
    m_map.insert(StringCodes::Error, tr("Error"));
    // The limit of 4 is part of the wording and not a marker. If the number of files that can be
    // displayed changes, this text and its translations have to change with it.
    m_map.insert(
        StringCodes::ErrorClearPlot,
        tr("Only 4 OFDR files can be displayed.\nPlease clear a plot before reading in a new file."));
    m_map.insert(StringCodes::ErrorCopyingData, tr("Error copying data"));
    // The path goes on its own line, indented by the three spaces before the marker, so a long
    // path does not push the message itself out of shape.
    m_map.insert(StringCodes::ErrorCopyingFile, tr("Error copying file.\n   %1"));
    m_map.insert(StringCodes::ErrorFileAlreadyExists, tr("File already exists: %1"));
    m_map.insert(StringCodes::ErrorReadingOFDRFile, tr("Error reading OFDR File"));
    m_map.insert(StringCodes::Events, tr("Events"));
    m_map.insert(StringCodes::EventOptions, tr("Event Options"));
    m_map.insert(StringCodes::Exit, tr("Exit"));
    m_map.insert(StringCodes::ExternalDrive, tr("External Drive"));
    m_map.insert(StringCodes::FactoryCalibration, tr("Factory Calibration"));
    m_map.insert(StringCodes::FactoryPolarizationBootstrapped,
                 tr("No factory polarization calibration was present on this unit.\nYour new calibration has "
                    "been recorded as the factory baseline."));
    m_map.insert(StringCodes::FailedConnectExternalDevice, tr("Failed to connect to external device."));
    m_map.insert(StringCodes::FailedConnectCDROM, tr("Unable to connect to CDROM Drive."));
    // Takes two values, the file name for %1 and the error for %2. Fill both with one call,
    // arg(file, error). Chained calls go wrong when the name itself contains a marker: with
    // "a%1.dat" the first call leaves that new %1 in the text, and the second call, which replaces
    // the lowest number, puts the error inside the file name and leaves %2 unfilled.
    m_map.insert(StringCodes::FailedCopyDataFile,
                 tr("Failed to copy test data file %1\nError: %2\n\nTry unplugging and plugging in USB "
                    "Drive\nor trying using a different USB port."));
    m_map.insert(StringCodes::FailedCopyDirectory, tr("Failed to copy directory.\n   %1"));
    m_map.insert(StringCodes::FailedCreateDirectory, tr("Failed to create directory.\n %1"));
    m_map.insert(StringCodes::FailedDownloadDataFile, tr("Failed to retrieve data file: %1"));
    m_map.insert(StringCodes::FailedInstallLanguage, tr("Failed to install language file.\n%1"));
    m_map.insert(StringCodes::FailedOpenFile, tr("Failed to open file: %1"));
    // One marker serves for one or several configurations, so a caller with several names has to
    // join them into one string before filling it.
    m_map.insert(StringCodes::FailedToRemoveConfig, tr("Failed to remove config(s): %1"));
    m_map.insert(StringCodes::FailedWriteCDROM, tr("Unable to burn CDROM: %1"));
    m_map.insert(StringCodes::FailedWriteDrive, tr("Unable to write to Drive"));
    // Texts with and without a marker are mixed in this group: this one takes the file name, while
    // its neighbours for the drive and for USB are complete. Calling arg() on a text without a
    // marker leaves it unchanged and only logs a warning, so the value would be missing from the
    // screen.
    m_map.insert(StringCodes::FailedWriteFile, tr("Unable to write file: %1"));
    m_map.insert(StringCodes::FailedWriteUSB, tr("Unable to write to USB. USB may be write protected."));
    m_map.insert(StringCodes::Fax, tr("Fax: +1 555 0199"));
    m_map.insert(StringCodes::File, tr("File"));
    m_map.insert(StringCodes::FileDialog, tr("File Dialog"));
    m_map.insert(StringCodes::FileFilter, tr("File filter"));
    m_map.insert(StringCodes::FileName, tr("File Name"));
    m_map.insert(StringCodes::Filter, tr("Filter"));
    m_map.insert(StringCodes::FilterWidth, tr("Filter Width"));
    m_map.insert(StringCodes::FirmwareNotUpToDate, tr("Firmware not up to date, try reinstalling."));
    m_map.insert(StringCodes::FirmwareVersion, tr("Firmware Version"));
    m_map.insert(StringCodes::Focus, tr("Focus"));
    m_map.insert(StringCodes::FPGAVersion, tr("FPGA Version"));
    m_map.insert(StringCodes::GaussianFilter, tr("Gaussian Filter"));
    m_map.insert(StringCodes::GD, tr("GD"));
    m_map.insert(StringCodes::General, tr("General"));
    m_map.insert(StringCodes::GroupDelay, tr("Group Delay"));
    m_map.insert(StringCodes::GroupIndex, tr("Group Index"));
    m_map.insert(StringCodes::Hardware, tr("Hardware"));
    m_map.insert(StringCodes::Help, tr("Help"));
    m_map.insert(StringCodes::HideConnections, tr("Hide Connections"));
    m_map.insert(StringCodes::HidePlotLegend, tr("Hide plot legend"));
    m_map.insert(StringCodes::Horizontal, tr("Horizontal"));
    // The abbreviation and the full wording are separate codes, here IL and InsertionLoss, so a
    // caller picks the one that fits the space it has. GD with GroupDelay and RL with ReturnLoss
    // work the same way.
    m_map.insert(StringCodes::IL, tr("IL"));
    m_map.insert(StringCodes::ILWidth, tr("IL Width"));
    m_map.insert(StringCodes::ILThreshold, tr("IL Threshold"));
    m_map.insert(StringCodes::InsertionLoss, tr("Insertion Loss"));
    m_map.insert(StringCodes::Initializing, tr("Initializing..."));
    // Fixed wording without a marker: the percent sign is followed by a space, not a digit, so
    // arg() would not replace anything here. Progress beyond 0 needs a text with a marker, such as
    // InitializingSystem.
    m_map.insert(StringCodes::InitializingHardware, tr("Initializing hardware...(0% complete)"));
    m_map.insert(StringCodes::InitializingLaser, tr("Initializing laser..."));
    // Only the first percent sign starts a marker; the second is printed. Filled with 40 the text
    // reads "Initializing system... (40% complete)", so the caller passes the bare number without
    // a sign of its own.
    m_map.insert(StringCodes::InitializingSystem, tr("Initializing system... (%1% complete)"));
    m_map.insert(StringCodes::InvalidMeasurementLength, tr("Invalid measurement length requested"));
    m_map.insert(StringCodes::IPAddress, tr("IP Address"));
    m_map.insert(StringCodes::LaserUnstable, tr("Laser Unstable"));
    m_map.insert(StringCodes::Length, tr("Length"));
    m_map.insert(StringCodes::LoadConfiguration, tr("Load Configuration"));
    m_map.insert(StringCodes::LocalServer, tr("Local server"));
    m_map.insert(StringCodes::Loss, tr("Loss"));
    m_map.insert(StringCodes::TarnCustomerSupport, tr("Customer Support"));
    m_map.insert(StringCodes::TarnOpticsIncorporated, tr("Tarn Optics Incorporated"));
    m_map.insert(StringCodes::ManageConfigurations, tr("Manage Configurations"));
    m_map.insert(StringCodes::ManageConnectionToController, tr("Manage connection to controller"));
    m_map.insert(StringCodes::MaxLocation, tr("Max Location"));
    m_map.insert(StringCodes::Measure, tr("Measure"));
    m_map.insert(StringCodes::MeasurementFile, tr("Measurement File"));
    m_map.insert(StringCodes::MeasurementSettings, tr("Measurement Settings"));
    m_map.insert(StringCodes::Measuring, tr("Measuring..."));
    m_map.insert(StringCodes::Menu, tr("Menu"));
    m_map.insert(StringCodes::MinLocation, tr("Min Location"));
    m_map.insert(StringCodes::MoreThanOneMediaDevice,
                 tr("More than one media device is connected.\nYou may only have one connected at a time"));
    m_map.insert(StringCodes::NavigateToExternalDrive, tr("Navigate to external drive"));
    m_map.insert(StringCodes::NavigateToParentDirectory, tr("Navigate to parent directory"));
    m_map.insert(StringCodes::No, tr("No"));
    m_map.insert(StringCodes::NoDefault, tr("No Default"));
    m_map.insert(StringCodes::NoFileSpecified, tr("No file specified"));
    m_map.insert(StringCodes::NoInstrumentConnected, tr("No Instrument Connected"));
    m_map.insert(StringCodes::None, tr("None"));
    m_map.insert(StringCodes::Off, tr("Off"));
    m_map.insert(StringCodes::Ok, tr("Ok"));
    // Has no marker, unlike the two overwrite questions after it, so the names of the
    // configurations have to be shown next to this text instead of being filled into it.
    m_map.insert(StringCodes::OkayToDeleteConfigurations, tr("Ok to delete the following configurations"));
    m_map.insert(StringCodes::OkayToOverwriteConfiguration, tr("Ok to overwrite configuration: %1"));
    m_map.insert(StringCodes::OkayToOverwriteFile, tr("Ok to overwrite file: %1"));
    m_map.insert(StringCodes::Open, tr("Open"));
    // Label and number form one text, as they do for Fax, so the caller shows it as it is and adds
    // no label. A translation of the label has to repeat the number unchanged.
    m_map.insert(StringCodes::Phone, tr("Phone: +1 555 0100"));
    m_map.insert(StringCodes::PolarizationBalanceCalibration, tr("Polarization Balance Calibration"));
    m_map.insert(StringCodes::PolarizationCalibrationFailed,
                 tr("Polarization balance calibration failed (error code %1). Please retry."));
    // The unit is part of the wording, so the value has to be given in metres and without a unit:
    // 30 gives "Requires 30 m mode".
    m_map.insert(StringCodes::PolarizationCalRequiresMode, tr("Requires %1 m mode"));
    m_map.insert(StringCodes::ProcessingParameters, tr("Processing Parameters"));
    m_map.insert(StringCodes::Range, tr("Range"));
    m_map.insert(StringCodes::Ready, tr("Ready"));
    m_map.insert(StringCodes::Reflection, tr("Reflection"));
    m_map.insert(StringCodes::RescalePlot, tr("Rescale plot"));
    m_map.insert(StringCodes::RestoreFactoryCalibration, tr("Restore Factory Calibration"));
    m_map.insert(StringCodes::RL, tr("RL"));
    m_map.insert(StringCodes::RLWidth, tr("RL Width"));
    m_map.insert(StringCodes::RLThreshold, tr("RL Threshold"));
    m_map.insert(StringCodes::ReturnLoss, tr("Return Loss"));
    m_map.insert(StringCodes::Running, tr("Running"));
    m_map.insert(StringCodes::Queued, tr("Queued"));
    m_map.insert(StringCodes::Save, tr("Save"));
    m_map.insert(StringCodes::SaveConfiguration, tr("Save Configuration"));
    m_map.insert(StringCodes::SaveSegment, tr("Save Segment"));
    m_map.insert(StringCodes::SecondaryColor, tr("Secondary Color"));
    m_map.insert(StringCodes::SecondaryColorTooltip, tr("Change the Group Delay color"));
    m_map.insert(StringCodes::SelectAll, tr("Select all"));
    m_map.insert(StringCodes::SelectControllerOrEnterIPAddress, tr("Select Controller or Enter IP Address"));
    m_map.insert(StringCodes::SelectIPAddress, tr("Select IP Address"));
    m_map.insert(StringCodes::SelectTrace, tr("Select trace"));
    m_map.insert(StringCodes::SelectedFileName, tr("Selected File Name"));
    m_map.insert(StringCodes::SettingFocus, tr("Setting focus"));
    m_map.insert(StringCodes::Settings, tr("Settings"));
    m_map.insert(StringCodes::SettingUpLaser, tr("Setting up laser for new length..."));
    m_map.insert(StringCodes::SetupGuide, tr("Setup Guide"));
    // Counterpart of HideConnections, as ShowPlotLegend is of HidePlotLegend. The table knows
    // nothing of what is currently visible; the caller chooses between the two codes by its own
    // state.
    m_map.insert(StringCodes::ShowConnections, tr("Show Connections"));
    m_map.insert(StringCodes::ShowGasCellLines, tr("Show Gas Cell Lines"));
    m_map.insert(StringCodes::ShowPlotLegend, tr("Show plot legend"));
    m_map.insert(StringCodes::Single, tr("Single"));
    m_map.insert(StringCodes::Size, tr("Size"));
    m_map.insert(StringCodes::Solid, tr("Solid"));
    m_map.insert(StringCodes::Spectral, tr("Spectral"));
    m_map.insert(StringCodes::SpectralCursorWidth, tr("Spectral Cursor Width"));
    m_map.insert(StringCodes::SpectralDomainPlot, tr("Spectral Domain Plot"));
    m_map.insert(StringCodes::SpectralPlot, tr("Spectral Plot"));
    m_map.insert(StringCodes::SpectralSettings, tr("Spectral Settings"));
    m_map.insert(StringCodes::SpectralY1, tr("Y1"));
    m_map.insert(StringCodes::SpectralY2, tr("Y2"));
    m_map.insert(StringCodes::Start, tr("Start"));
    m_map.insert(StringCodes::Status, tr("Status"));
    m_map.insert(StringCodes::Stop, tr("Stop"));
    m_map.insert(StringCodes::Stopping, tr("Stopping"));
    m_map.insert(StringCodes::SystemError,
                 tr("System error\nContact Tarn customer support if this problem persists."));
    m_map.insert(StringCodes::SystemSerialNumber, tr("System Serial Number"));
    // Needs a trace name or number before it is shown: 2 gives "Trace 2".
    m_map.insert(StringCodes::Trace, tr("Trace %1"));
    m_map.insert(StringCodes::TraceSettings, tr("Trace Settings"));
    m_map.insert(StringCodes::Transmission, tr("Transmission"));
    m_map.insert(StringCodes::TSVDataFile, tr("TSV Data File"));
    m_map.insert(StringCodes::Type, tr("Type"));
    m_map.insert(StringCodes::UnableFormatDrive, tr("Unable to format Drive"));
    // Unit texts carry no leading space, so a caller that wants "12 dB" adds the space itself. The
    // size units say nothing about their factor: whether a KB is 1000 or 1024 bytes is settled
    // where the number is scaled.
    m_map.insert(StringCodes::Unit_B, tr("B"));
    m_map.insert(StringCodes::Unit_dB, tr("dB"));
    m_map.insert(StringCodes::Unit_GB, tr("GB"));
    m_map.insert(StringCodes::Unit_KB, tr("KB"));
    m_map.insert(StringCodes::Unit_MB, tr("MB"));
    m_map.insert(StringCodes::Unit_TB, tr("TB"));
    // The table converts nothing, so the number has to be scaled to the unit whose code is chosen.
    // Unit_m and Unit_mm differ by one letter in the code but by 1000 in the value: 2.5 m has to
    // be passed on as 2500 when it is shown with Unit_mm.
    m_map.insert(StringCodes::Unit_ft, tr("ft"));
    m_map.insert(StringCodes::Unit_in, tr("in"));
    m_map.insert(StringCodes::Unit_m, tr("m"));
    m_map.insert(StringCodes::Unit_mm, tr("mm"));
    m_map.insert(StringCodes::Unit_ns, tr("ns"));
    m_map.insert(StringCodes::Units, tr("Units"));
    m_map.insert(StringCodes::UpdatingAcquisitionType, tr("Updating acquisition type"));
    m_map.insert(StringCodes::USBNotFound, tr("USB Drive not found."));
    m_map.insert(StringCodes::UseLocalController, tr("Use Local Controller"));
    m_map.insert(StringCodes::UserGuide, tr("User Guide"));
    m_map.insert(StringCodes::UserName, tr("User Name"));
    m_map.insert(StringCodes::UsersConnected, tr("Users Connected"));
    m_map.insert(StringCodes::Vertical, tr("Vertical"));
    m_map.insert(StringCodes::Web, tr("Web"));
    m_map.insert(StringCodes::WhatsNew, tr("What's New"));
    m_map.insert(StringCodes::Yes, tr("Yes"));
}

// Takes an int and not the enumeration, so QML can pass a plain number and an unknown one needs no
// check beforehand. The result for an unknown code is the same null string that NULL_String
// yields, so a caller cannot tell a forgotten entry from an intended blank.
QString Dictionary::getString(int code) const
{
    // value() returns a default-constructed QString for an absent key and leaves the map as it is,
    // whereas the non-const operator[] would insert an empty entry for it.
    return m_map.value(code);
}
