// Screens of features that come in later versions.
import { Placeholder } from "@/app/placeholder";

const screen = (title: string) => () => <Placeholder title={title} />;

export const ForgotPassword = screen("Reset your password");
export const ResetPassword = screen("Choose a new password");
export const SignIn = screen("Sign in");
export const SignUp = screen("Create an account");
export const VerifyEmail = screen("Check your email");
export const InviteScreen = screen("Invitation");
export const AdminSetup = screen("Create the first administrator");
export { SearchScreen } from "@/app/palette/search-screen";
export { SettingsFrame, SettingsIndex, SettingsPage } from "@/settings/frame";
export { FolderListing } from "@/app/listing/listing-screen";
export { PageList } from "@/app/listing/pages-screen";
export { JournalsScreen } from "@/app/journals/journals-screen";
export { TrashScreen } from "@/app/trash/trash-screen";
export { ShareScreen } from "@/app/share/share-screen";
