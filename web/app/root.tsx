// The root route: the store gate around the matched screen, and the
// page-wide bridges and notices.
import { lazy, Suspense } from "react";
import { Outlet, useRouteContext } from "@tanstack/react-router";
import { useMediaQuery } from "@/app/kit/observable";
import { StoreGate } from "@/app/store-gate";
import { useDropBridge, useLinkInterceptor, useWindowBridge } from "@/app/root-bridges";
import { useServerInfoRefresh } from "@/app/server-info-query";

// The notice area loads beside the first screen rather than before it: its
// library adds its own style sheet when it loads, and restyling the page for
// it held back the first render. Notices raised before it is there are shown
// once it is (the library keeps them until a notice area subscribes).
const Toaster = lazy(() => import("@/app/kit/toaster").then((m) => ({ default: m.Toaster })));
const UpdateNotice = lazy(() => import("@/app/updates/update-notice").then((m) => ({ default: m.UpdateNotice })));

export function Root() {
  const { boot } = useRouteContext({ from: "__root__" });
  useWindowBridge();
  useLinkInterceptor();
  useDropBridge();
  useServerInfoRefresh();
  const narrow = useMediaQuery("(max-width: 767px)");
  return (
    <>
      <StoreGate boot={boot}>
        <Outlet />
        <Suspense fallback={null}>
          <UpdateNotice />
        </Suspense>
      </StoreGate>
      <Suspense fallback={null}>
        <Toaster position={narrow ? "top-center" : "bottom-right"} />
      </Suspense>
    </>
  );
}
