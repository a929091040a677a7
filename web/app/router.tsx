// The route table. Every screen is loaded when its route is first entered.
import {
  createRootRouteWithContext,
  createRoute,
  createRouter,
  lazyRouteComponent,
  parseSearchWith,
  redirect,
  stringifySearchWith,
} from "@tanstack/react-router";
import { lazy as lazyComponent, Suspense } from "react";
import { Root } from "@/app/root";
import { BusyBar } from "@/app/store-gate";
import { NotFound, WorkspaceNotFound } from "@/app/not-found";
import { searchValidators as v } from "@/app/search-params";
import type { StoreBoot } from "@/app/store-gate";
import type { RouterHistory } from "@tanstack/react-router";

const screens = () => import("@/app/screens");
const lazy = (name: keyof Awaited<ReturnType<typeof screens>>) => lazyRouteComponent(screens, name);

// The start route's screen loads when "/" is entered, but the router does not
// wait for it: the screen renders inside the store gate, which shows its busy
// bar until the store is open, so the root (and with it the window) comes
// first and the module loads beside the store. Until it has loaded, the
// screen shows the same busy bar.
const startRouteModule = () => import("@/app/start-route");
const StartRouteScreen = lazyComponent(() => startRouteModule().then((m) => ({ default: m.StartRoute })));
const loadStartRoute = () => {
  void startRouteModule().catch(() => {});
};
function StartScreen() {
  return (
    <Suspense fallback={<BusyBar />}>
      <StartRouteScreen />
    </Suspense>
  );
}

export interface RouterContext {
  /** Opens the store for the store gate. */
  boot: StoreBoot;
}

const rootRoute = createRootRouteWithContext<RouterContext>()({ component: Root, notFoundComponent: NotFound });

const route = (path: string, component: ReturnType<typeof lazy>, validateSearch?: (s: Record<string, unknown>) => object) =>
  createRoute({ getParentRoute: () => rootRoute, path, component, ...(validateSearch ? { validateSearch } : {}) });

const workspaceRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/w/$workspaceId",
  component: lazyRouteComponent(() => import("@/app/workspace-route"), "WorkspaceRoute"),
  notFoundComponent: WorkspaceNotFound,
});

const ws = (path: string, component: ReturnType<typeof lazy>, validateSearch?: (s: Record<string, unknown>) => object) =>
  createRoute({ getParentRoute: () => workspaceRoute, path, component, ...(validateSearch ? { validateSearch } : {}) });

const settingsRoute = ws("/settings", lazy("SettingsFrame"), v.settings);

const routeTree = rootRoute.addChildren([
  createRoute({ getParentRoute: () => rootRoute, path: "/", component: StartScreen, beforeLoad: loadStartRoute, validateSearch: v.start }),
  route("/forgot-password", lazy("ForgotPassword")),
  route("/reset-password", lazy("ResetPassword"), v.resetPassword),
  route("/share", lazy("ShareScreen"), v.share),
  route("/sign-in", lazy("SignIn")),
  route("/sign-up", lazy("SignUp")),
  route("/verify-email", lazy("VerifyEmail"), v.verifyEmail),
  route("/invite/$token", lazy("InviteScreen")),
  route("/setup/", lazyRouteComponent(() => import("@/app/setup-screen"), "SetupScreen")),
  route("/setup/admin", lazy("AdminSetup")),
  workspaceRoute.addChildren([
    ws("/", lazy("FolderListing"), v.folder),
    ws("/chat", lazyRouteComponent(() => import("@/ai/chat/chat-screen"), "ChatScreen")),
    ws("/graph", lazyRouteComponent(() => import("@/graph/screen/graph-screen"), "GraphScreen"), v.graph),
    ws("/journals", lazy("JournalsScreen")),
    ws("/pages", lazy("PageList")),
    ws("/search", lazy("SearchScreen"), v.search),
    settingsRoute.addChildren([
      createRoute({ getParentRoute: () => settingsRoute, path: "/", component: lazy("SettingsIndex") }),
      createRoute({ getParentRoute: () => settingsRoute, path: "$page", component: lazy("SettingsPage") }),
    ]),
    ws("/trash", lazy("TrashScreen")),
    ws("/p/$pageId", lazyRouteComponent(() => import("@/app/page-route"), "PageRoute"), v.page),
    ws("/templates/", lazyRouteComponent(() => import("@/app/templates/template-list-screen"), "TemplateListScreen")),
    ws("/templates/$templateId", lazyRouteComponent(() => import("@/app/templates/template-screen"), "TemplateEditorScreen")),
    ws("/d/$dbId/", lazyRouteComponent(() => import("@/app/database-route"), "DatabaseRoute"), v.database),
    createRoute({
      getParentRoute: () => workspaceRoute,
      path: "/d/$dbId/r/$rowId",
      beforeLoad: ({ params, location }) => {
        throw redirect({
          to: "/w/$workspaceId/p/$pageId",
          params: { workspaceId: params.workspaceId, pageId: params.rowId },
          hash: location.hash || undefined,
          replace: true,
        });
      },
    }),
    ws("/d/$dbId/t/$templateId", lazyRouteComponent(() => import("@/app/database-template-route"), "RowTemplateRoute")),
  ]),
]);

export function createAppRouter(context: RouterContext, history?: RouterHistory) {
  return createRouter({
    routeTree,
    context,
    defaultPreload: false,
    // Search values are text: "?q=2025" stays the text "2025", in the address and when read back.
    parseSearch: parseSearchWith((value) => value),
    stringifySearch: stringifySearchWith(JSON.stringify),
    ...(history ? { history } : {}),
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;
