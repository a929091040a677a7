// The screens of the routes outside a workspace and of its lists, loaded with the first of them.
export { InviteScreen } from "@/accounts/workspace-admin/invite-screen";
export { SignIn, SignUp, AdminSetup } from "@/accounts/sign-in-screens";
export { VerifyEmail, ForgotPassword, ResetPassword } from "@/accounts/email-screens";
export { SearchScreen } from "@/app/palette/search-screen";
export { SettingsFrame, SettingsIndex, SettingsPage } from "@/settings/frame";
export { FolderListing } from "@/app/listing/listing-screen";
export { PageList } from "@/app/listing/pages-screen";
export { JournalsScreen } from "@/app/journals/journals-screen";
export { TrashScreen } from "@/app/trash/trash-screen";
export { ShareScreen } from "@/app/share/share-screen";
