#pragma once
// Small operations the screens share: the valid-ride rule, compass and time texts, the
// product's links with campaign parameters, the loading overlay, the word that an address could
// not be opened, the mail sheet, screen-size tests, age from a birthday and the ad-unit ids by
// region.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mail/KVMailComposer.h"
#include "ui/AlertView.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

class KVSession;

class Tools {
public:
    Tools() = delete;

    // At least 1000 m or at least 300 000 ms; a missing ride is not valid.
    static bool isValidSession(const std::shared_ptr<KVSession>& session);
    // Valid, and the settings allow the rate dialog.
    static bool couldShowRateMeDialogAfterSession(const std::shared_ptr<KVSession>& session);
    static std::string stringForHeadingWithDegree(int heading, bool withDegree);
    static std::string fullDigitalStringForTimeInSeconds(float seconds);
    static std::string stringForCompetitionType(int type);
    // "gold.png", "silver.png", "bronze.png" for ranks 1 to 3; the null image otherwise.
    static ui::Image getImageForRank(int rank);

    static std::string appStoreId();
    static std::string humanAppName();
    static std::string systemAppName();
    static std::string bundleDisplayName();
    static std::string appStoreURLString();
    static std::string rateAppURLString();
    static std::string parameterStringWithUTMSourceMediumCampaignContent(const std::string& source,
                                                                         const std::string& medium,
                                                                         const std::string& campaign,
                                                                         const std::string& content);
    static std::string UTMstringForUrlStringUTMCampaignAndUTMContent(const std::string& url, const std::string& campaign,
                                                                     const std::string& content);
    static std::string downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(const std::string& suffix,
                                                                              const std::string& campaign,
                                                                              const std::string& content);
    static std::string shopUrlWithUTMContent(const std::string& content);

    // The activity overlay on the key window with the text "Loading ...", and its removal.
    static void showLoading();
    // The same, shown for a screen: it goes as the screen leaves.
    static void showLoadingFor(ui::ViewController& screen);
    static void hideActivityIndicator();
    // Ends "Loading ..." with the error mark and the reason over the key window, which fades
    // by itself: a wait that failed says why.
    static void hideActivityIndicatorWithError(const std::string& reason);
    static bool isShowingLoading();

    static std::shared_ptr<ui::MailComposeViewController> showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(
        const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
        const std::optional<std::string>& body, ui::ViewController* viewController,
        std::weak_ptr<ui::MailComposeDelegate> delegate);
    static std::shared_ptr<ui::MailComposeViewController> showSendMailDialogWithRecipientSubjectBodyViewControllerDelegateAttachments(
        const std::optional<std::string>& recipient, const std::optional<std::string>& subject,
        const std::optional<std::string>& body, ui::ViewController* viewController,
        std::weak_ptr<ui::MailComposeDelegate> delegate,
        const std::optional<std::vector<std::shared_ptr<MailAttachment>>>& attachments);

    static float screenHeight();
    static bool isIphone5();
    static ui::Rect movedRectangleByAddingPointsOnXAxisAndPointsOnYAxisToRectangle(float dx, float dy,
                                                                                   const ui::Rect& rect);
    // Whole years from the birthday (seconds since 1970) to today, in local time.
    static int ageFromBirthday(double birthday);
    // The same at a given "today" (tests).
    static int ageFromBirthdayOn(double birthday, double today);

    static std::string adIdForCurrentCountry();
    static std::string richmediaAdIdForCurrentCountry();
};
